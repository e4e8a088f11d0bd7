/** The sentence shown when the identity could not be written to the local store. */
export const SAVE_FAILED =
  "L'enregistrement a échoué : les données locales n'ont pas pu être écrites. Réessayez.";
