/**
 * Fault injection: object-store writes that fail after a number of successful ones, the way a
 * full disk fails in the middle of a long write.
 */
import { vi } from 'vitest';

/** Makes every `put` or `add` after the first `okWrites` throw a quota error; returns the restore function. */
export function failWritesAfter(okWrites: number): () => void {
  const proto = IDBObjectStore.prototype;
  let calls = 0;
  const spies = (['put', 'add'] as const).map((method) => {
    const original = proto[method];
    return vi.spyOn(proto, method).mockImplementation(function (this: IDBObjectStore, ...args) {
      calls++;
      if (calls > okWrites) throw new DOMException('Espace de stockage épuisé', 'QuotaExceededError');
      return original.apply(this, args);
    });
  });
  return () => spies.forEach((spy) => spy.mockRestore());
}
