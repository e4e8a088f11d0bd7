/** The widest window, in CSS pixels, that gets the phone layout; 640 and wider is a tablet or more. */
export const PHONE_MAX_WIDTH = 639;

/** True for a window narrow enough for the phone layout. */
export function isPhoneWidth(width: number): boolean {
  return width <= PHONE_MAX_WIDTH;
}
