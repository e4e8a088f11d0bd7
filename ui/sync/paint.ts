/**
 * Lets the page paint before a long step starts: a step text set just before a blocking parse or a
 * long transaction must be on screen while it runs. A hidden window gets no animation frames, so a
 * short timer stands in for the frame there.
 */
export function afterPaint(): Promise<void> {
  return new Promise((resolve) => {
    let done = false;
    const finish = () => {
      if (!done) {
        done = true;
        resolve();
      }
    };
    requestAnimationFrame(() => setTimeout(finish, 0));
    setTimeout(finish, 60);
  });
}
