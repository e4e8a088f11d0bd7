/** Lets any screen of the frame open a document in the A4 viewer. */
import { createContext, useContext } from 'react';
import type { OpenDocument } from '../documents/documentRequests';

export const ViewerContext = createContext<(document: OpenDocument) => void>(() => undefined);

/** Opens a document in the viewer shown over the frame. */
export function useOpenDocument(): (document: OpenDocument) => void {
  return useContext(ViewerContext);
}
