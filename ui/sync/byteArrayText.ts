/**
 * The byte arrays of the backup file as JSON text: one element per line, four spaces deep.
 * `ByteArrayScan` reads them back from ASCII bytes fed slice by slice.
 */
/** The characters of a byte array's text, as bytes. */
export const CHARS = { SPACE: 0x20, ZERO: 0x30, COMMA: 0x2c, NEWLINE: 0x0a } as const;
const { SPACE, COMMA, NEWLINE } = CHARS;

/**
 * Reads the elements of a byte array written as JSON (integers 0 to 255 separated by commas and
 * JSON white space), fed as ASCII bytes slice by slice; `done` answers undefined when the slices
 * held anything else. The output grows as needed, so a large file costs about its ciphertext.
 */
export class ByteArrayScan {
  private out: Uint8Array;
  private count = 0;
  private value = 0;
  private digits = 0;
  private wantValue = true;

  constructor(estimate: number) {
    this.out = new Uint8Array(Math.max(16, Math.ceil(estimate)));
  }

  /** Scans one slice; false when it holds anything but byte values, commas and JSON white space. */
  feed(chars: Uint8Array): boolean {
    // Every element takes at least two bytes but the last.
    const needed = this.count + (chars.length >> 1) + 2;
    if (needed > this.out.length) {
      const grown = new Uint8Array(Math.max(needed, this.out.length * 2));
      grown.set(this.out.subarray(0, this.count));
      this.out = grown;
    }
    const out = this.out;
    let { count, value, digits, wantValue } = this;
    for (let i = 0; i < chars.length; i++) {
      const c = chars[i] as number;
      const digit = c - 0x30;
      if (digit >= 0 && digit <= 9) {
        if (!wantValue || digits === 3 || (digits > 0 && value === 0)) return false;
        value = value * 10 + digit;
        digits++;
        continue;
      }
      if (digits > 0) {
        if (value > 255) return false;
        out[count++] = value;
        value = 0;
        digits = 0;
        wantValue = false;
      }
      if (c === COMMA) {
        if (wantValue) return false;
        wantValue = true;
      } else if (c !== SPACE && c !== NEWLINE && c !== 0x0d && c !== 0x09) {
        return false;
      }
    }
    Object.assign(this, { count, value, digits, wantValue });
    return true;
  }

  done(): Uint8Array | undefined {
    if (this.digits > 0) {
      if (this.value > 255) return undefined;
      this.out[this.count++] = this.value;
      this.wantValue = false;
    }
    // A trailing comma; a lone comma is caught while scanning.
    if (this.count > 0 && this.wantValue) return undefined;
    return this.count === this.out.length ? this.out : this.out.slice(0, this.count);
  }
}

/** A plain file spends about 7 to 9 bytes of text per byte of ciphertext. */
export const TEXT_PER_BYTE = 7;
