/**
 * Adaptive layout of the record form. On wide screens every field gets a width profile and a
 * weight, fields are packed into rows of at most four, lone short fields are merged back, and each
 * row's weights become whole percentages. On phones fields take the whole row, half or a third.
 */
import type { FieldDefinition } from '../core/catalogue/types';
import type { FieldPresentation } from '../core/labels';

export type WidthProfile = 'pleine_largeur' | 'compact' | 'modere' | 'genereux' | 'etendu';

export interface WeightedField {
  cle: string;
  profil: WidthProfile;
  poids: number;
}

export interface PlacedField extends WeightedField {
  pourcentage: number;
  ligne: number;
}

const FULL_WIDTH_PARTS = [
  'observation',
  'commentaire',
  'remarque',
  'notelong',
  'note_long',
  'noteslong',
  'notes_long',
  'descriptionlong',
  'description_long',
  'protocole',
  'programmedetail',
  'programme_detail',
  'consignes',
  'bibliographie',
];
const COMPACT_KEYS = new Set([
  'age',
  'coefficient',
  'coef',
  'credit',
  'credits',
  'credit_ects',
  'credits_ects',
  'credit_valides',
  'credits_valides',
  'seuil',
  'seuil_alerte',
  'seuil_mini',
  'quantite',
  'quantite_stock',
  'qte',
  'effectif',
  'effectif_presents',
  'nouveaux_visiteurs',
  'taille_foyer',
  'duree',
  'duree_jours',
  'duree_minutes',
  'heures',
  'heures_prevues',
  'temps_compose',
  'note',
  'note_obtenue',
  'note_visee',
  'taux',
  'pourcent',
  'pourcentage',
  'rang',
  'etage',
  'places',
  'chambres',
  'pax',
  'score',
  'code_postal',
  'cp',
]);
const LARGE_NUMBER_PARTS = [
  'kilometr',
  'compteur',
  'annee',
  'surface',
  'superficie',
  'montant',
  'prix',
  'cout',
  'valeur',
  'budget',
  'solde',
  'reste',
  'verse',
  'attendu',
  'salaire',
  'loyer',
  'taxe',
];
const GENEROUS_WORDS = [
  'adresse',
  'rue',
  'avenue',
  'boulevard',
  'voie',
  'lieu',
  'emplacement',
  'etablissement',
  'universite',
  'centre',
  'organisme',
  'prestataire',
  'fournisseur',
  'grossiste',
  'bailleur',
  'compagnie',
  'hotel',
  'destination',
  'consulat',
  'departement',
  'ministere',
  'classe_therapeutique',
  'categorie',
  'rubrique',
  'poste',
  'volet',
  'bloc',
  'service',
  'guichet',
  'chapitre',
  'procedure',
  'itineraire',
  'trajet',
  'bien',
  'logement',
  'immeuble',
  'fonction',
  'signataire_fonction',
  'mutuelle',
  'entite',
];
const EXTENDED_PARTS = [
  'nom_complet',
  'nom_prenom',
  'client_nom',
  'patient_nom',
  'conducteur_nom',
  'nom_patient',
  'nom_client',
  'nom_fidele',
  'nom_organisme',
  'nom_structure',
  'signataire_nom',
  'chauffeur',
  'beneficiaire',
  'employe',
  'salarie',
  'fidele',
  'responsable',
  'prescripteur',
  'enseignant',
  'designation',
  'intitule',
  'libelle',
  'motif',
  'sujet',
  'theme',
  'objet',
  'formation',
  'matiere',
  'medicament',
  'article',
  'prestation',
  'evenement',
  'email',
  'courriel',
];
const MODERATE_PARTS = [
  'ville',
  'commune',
  'localite',
  'quartier',
  'cellule',
  'pays',
  'zone',
  'telephone',
  'tel',
  'whatsapp',
  'date',
  'statut',
  'etat',
  'mode_',
  'sens',
  'type_',
  'session',
  'serie',
  'niveau',
  'salle',
  'amphi',
  'rayon',
  'creneau',
  'plaque',
  'immatriculation',
  'lot',
  'code',
  'ref',
  'reference',
  'numero',
  'num',
  'matricule',
  'civilite',
  'sexe',
  'genre',
  'pin',
  'identifiant',
  'kilometr',
  'surface',
  'superficie',
];

/** Whole word in the ASCII sense: accented letters count as separators. */
function hasWord(text: string, word: string): boolean {
  return new RegExp(`(?:^|[^A-Za-z0-9_])${word}(?:$|[^A-Za-z0-9_])`, 'i').test(text);
}

function containsAny(key: string, parts: readonly string[]): boolean {
  return parts.some((part) => key.includes(part));
}

/** Width profile and base weight of one field, by the first rule that applies. */
export function fieldWeight(field: FieldDefinition): WeightedField {
  const key = field.cle.toLowerCase();
  const label = field.libelle;
  const result = (profil: WidthProfile, poids: number): WeightedField => ({ cle: field.cle, profil, poids });
  if (field.type === 'textarea' || containsAny(key, FULL_WIDTH_PARTS)) return result('pleine_largeur', 100);
  if (COMPACT_KEYS.has(key) || key.startsWith('nb_') || key.startsWith('nombre_') || hasWord(label, 'age')) {
    return result('compact', 10);
  }
  if ((field.type === 'entier' || field.type === 'decimal') && !containsAny(key, LARGE_NUMBER_PARTS)) {
    return result('compact', 10);
  }
  if (['date', 'montant', 'calcule', 'statut'].includes(field.type)) return result('modere', 20);
  if (/^(?:code|ref|reference|numero|num|matricule)(?:_|$)/.test(key)) return result('modere', 20);
  if (field.type === 'select') {
    const longest = Math.max(0, ...(field.options ?? []).map((o) => o.length));
    return longest > 24 || containsAny(key, GENEROUS_WORDS) ? result('genereux', 30) : result('modere', 20);
  }
  if (containsAny(key, EXTENDED_PARTS) || label.toLowerCase().includes('nom complet'))
    return result('etendu', 40);
  if (containsAny(key, GENEROUS_WORDS) || hasWord(label, 'adresse')) return result('genereux', 30);
  if (
    containsAny(key, MODERATE_PARTS) ||
    ['ville', 'commune', 'localite', 'téléphone'].some((word) => hasWord(label, word))
  ) {
    return result('modere', 20);
  }
  if (field.court) return result('modere', 20);
  return result('genereux', 30);
}

const ROW_LIMIT = 100;
const MAX_PER_ROW = 4;
const MERGE_LIMIT = 115;

function sum(row: readonly WeightedField[]): number {
  return row.reduce((total, f) => total + f.poids, 0);
}

/** Rows of fields: greedy packing, then the merge pass for rows left with one short field. */
export function packRows(fields: readonly WeightedField[]): WeightedField[][] {
  const rows: WeightedField[][] = [];
  let current: WeightedField[] = [];
  for (const field of fields) {
    if (field.poids >= ROW_LIMIT) {
      if (current.length) rows.push(current);
      rows.push([field]);
      current = [];
      continue;
    }
    if (current.length && (sum(current) + field.poids > ROW_LIMIT || current.length >= MAX_PER_ROW)) {
      rows.push(current);
      current = [];
    }
    current.push(field);
  }
  if (current.length) rows.push(current);

  for (let i = 1; i < rows.length; i++) {
    const row = rows[i] as WeightedField[];
    const previous = rows[i - 1] as WeightedField[];
    const lone = row[0];
    if (row.length !== 1 || !lone || lone.poids > 30 || (previous[0]?.poids ?? 0) >= ROW_LIMIT) continue;
    if (previous.length < MAX_PER_ROW && sum(previous) + lone.poids <= MERGE_LIMIT) {
      previous.push(lone);
      rows.splice(i, 1);
      i--;
    } else if (previous.length >= 2) {
      row.unshift(previous.pop() as WeightedField);
    }
  }
  return rows;
}

/** Whole percentages of one row that add up to 100, none below 10. */
export function rowPercentages(weights: readonly number[]): number[] {
  if (weights.length === 1) return [100];
  const total = weights.reduce((a, b) => a + b, 0);
  if (total === 100) return [...weights];
  const exact = weights.map((w) => (w * 100) / total);
  const result = exact.map((x) => Math.max(10, Math.floor(x)));
  let current = result.reduce((a, b) => a + b, 0);
  if (current < 100) {
    const order = weights
      .map((w, i) => ({ i, fraction: (exact[i] as number) - Math.floor(exact[i] as number), w }))
      .sort((a, b) => b.fraction - a.fraction || b.w - a.w || a.i - b.i);
    for (let k = 0; current < 100; k = (k + 1) % order.length) {
      result[(order[k] as { i: number }).i]! += 1;
      current++;
    }
  } else if (current > 100) {
    for (let pass = 0; pass < 4 && current > 100; pass++) {
      const order = result.map((p, i) => ({ p, i })).sort((a, b) => b.p - a.p || a.i - b.i);
      for (const { i } of order) {
        if (current <= 100) break;
        if ((result[i] as number) > 10) {
          result[i]! -= 1;
          current--;
        }
      }
    }
  }
  return result;
}

/** The wide-screen layout of a module's fields, in field order. */
export function wideLayout(fields: readonly FieldDefinition[]): PlacedField[] {
  const rows = packRows(fields.map(fieldWeight));
  return rows.flatMap((row, ligne) => {
    const percentages = rowPercentages(row.map((f) => f.poids));
    return row.map((f, i) => ({ ...f, pourcentage: percentages[i] as number, ligne }));
  });
}

export type PhoneWidth = 'pleine' | 'demi' | 'tiers';

function thirdsGroup(fields: readonly FieldDefinition[]): boolean {
  const keys = fields.map((f) => f.cle.toLowerCase());
  const joined = keys.join(' ');
  return (
    keys.every((k) => k.includes('pct') || k.includes('pourcent')) ||
    keys.every((k) => k.startsWith('part_')) ||
    ['cat_a', 'cat_b', 'cat_c'].some((part) => joined.includes(part)) ||
    fields.every((f) => f.type === (fields[0] as FieldDefinition).type)
  );
}

/** Phone widths of the fields, keyed by `cle`: pairs of half rows, triples of thirds, else full. */
export function phoneLayout(
  fields: readonly FieldDefinition[],
  presentations: Readonly<
    Record<string, Pick<FieldPresentation, 'compatibleDemiColonne' | 'compatibleTiersColonne'>>
  >,
): Record<string, PhoneWidth> {
  const widths: Record<string, PhoneWidth> = {};
  let pending: string | null = null;
  for (let i = 0; i < fields.length; i++) {
    const field = fields[i] as FieldDefinition;
    const next = fields.slice(i, i + 3);
    if (
      pending === null &&
      next.length === 3 &&
      next.every((f) => presentations[f.cle]?.compatibleTiersColonne) &&
      thirdsGroup(next)
    ) {
      for (const f of next) widths[f.cle] = 'tiers';
      i += 2;
      continue;
    }
    if (presentations[field.cle]?.compatibleDemiColonne) {
      if (pending === null) pending = field.cle;
      else {
        widths[pending] = 'demi';
        widths[field.cle] = 'demi';
        pending = null;
      }
      continue;
    }
    if (pending !== null) widths[pending] = 'pleine';
    pending = null;
    widths[field.cle] = 'pleine';
  }
  if (pending !== null) widths[pending] = 'pleine';
  return widths;
}
