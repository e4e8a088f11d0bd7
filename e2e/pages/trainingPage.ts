/** The training screen as a learner uses it. */
import type { Page } from 'playwright-core';

/** Index of the right option of q1 … q5 (the bank keeps the options in a fixed order). */
export const RIGHT_OPTIONS = [0, 1, 1, 0, 1];

export class TrainingPage {
  constructor(private readonly page: Page) {}

  message() {
    return this.page.getByTestId('message-formation');
  }

  note(moduleId: string) {
    return this.page.getByTestId(`note-formation-${moduleId}`);
  }

  state(moduleId: string) {
    return this.page.getByTestId(`etat-formation-${moduleId}`);
  }

  /** Takes the evaluation with the first `right` questions answered right and the rest wrong. */
  async evaluate(moduleId: string, right: number, unanswered: number[] = []): Promise<void> {
    await this.page.getByTestId(`evaluer-${moduleId}`).click();
    const quiz = this.page.getByTestId('quiz-formation');
    await quiz.waitFor();
    for (let i = 0; i < 5; i++) {
      if (unanswered.includes(i)) continue;
      const option = i < right ? RIGHT_OPTIONS[i]! : (RIGHT_OPTIONS[i]! + 1) % 3;
      await quiz.getByTestId(`reponse-q${i + 1}-${option}`).check();
    }
    await this.page.getByTestId('soumettre-quiz-formation').click();
  }
}
