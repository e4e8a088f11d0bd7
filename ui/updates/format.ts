/** How the update screen writes dates and sizes. */

/** Day/month/year with two, two and four digits. */
export function dayMonthYear(ms: number): string {
  const date = new Date(ms);
  const two = (n: number) => String(n).padStart(2, '0');
  return `${two(date.getDate())}/${two(date.getMonth() + 1)}/${date.getFullYear()}`;
}

/** Bytes as megabytes with the given number of decimals, French style ("12,5"). */
export function megabytesText(bytes: number, decimals: number): string {
  const factor = 10 ** decimals;
  const value = Math.round((bytes / (1024 * 1024)) * factor) / factor;
  return (decimals === 1 ? value.toFixed(1) : String(value)).replace('.', ',');
}
