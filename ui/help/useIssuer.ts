import { useEffect, useState } from 'react';
import { defaultIssuer, loadIssuer, type Issuer } from '../core/issuer';
import type { LocalStore } from '../core/store/database';

/** The stored publisher identity; the built-in one until it is read, or when it cannot be. */
export function useIssuer(store: LocalStore | undefined): Issuer {
  const [issuer, setIssuer] = useState(defaultIssuer);
  useEffect(() => {
    if (!store) return;
    let live = true;
    loadIssuer(store).then(
      (loaded) => live && setIssuer(loaded),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [store]);
  return issuer;
}
