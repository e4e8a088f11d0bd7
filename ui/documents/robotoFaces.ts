/** The Roboto files of the PDF documents, by pdfmake style. Read by the build and by the page. */
export const ROBOTO_FACES = {
  normal: 'Roboto-Regular.ttf',
  bold: 'Roboto-Medium.ttf',
  italics: 'Roboto-Italic.ttf',
  bolditalics: 'Roboto-MediumItalic.ttf',
} as const;

export type FontFace = keyof typeof ROBOTO_FACES;
