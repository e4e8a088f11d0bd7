/**
 * Where the PDF writer finds the Roboto faces. The build copies them next to the interface
 * under fonts/; the writer cannot read a custom-scheme address itself, so the files are fetched
 * here and handed over as base64.
 */
import { bytesToBase64 } from './saveFile';

/** Gives the base64 content of a font file, or null when it is missing. */
export type FontSource = (fileName: string) => Promise<string | null>;

/** Fetches the font files from the fonts/ folder at the root of the interface, whatever the page's path. */
export const fetchFontFromAssets: FontSource = async (fileName) => {
  const response = await fetch(new URL(`${import.meta.env.BASE_URL}fonts/${fileName}`, document.baseURI));
  if (!response.ok) return null;
  return bytesToBase64(new Uint8Array(await response.arrayBuffer()));
};
