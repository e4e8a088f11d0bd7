/**
 * Sharing a prepared text through WhatsApp's click-to-chat address, and the text summary of a
 * record that the record view and the viewer share.
 */
import { hostBridgePresent, invoke } from '../core/bridge';
import type { FieldDefinition, ModuleDefinition, RecordValues } from '../core/catalogue/types';
import type { Structure } from '../core/structure';
import { displayValue, foldAccents, isAmountField } from '../core/values';

const CLICK_TO_CHAT = 'https://wa.me/';

/**
 * Without a number the address names no recipient, so WhatsApp asks the user whom to send to:
 * a fixed fallback number would send a record's details to whoever owns it.
 */
export const DEFAULT_CONTACT_NUMBER = '';

export const WHATSAPP_OPENED =
  "WhatsApp s'est ouvert avec votre message : appuyez sur Envoyer dans WhatsApp.";

/** Click-to-chat address of a number (digits only) carrying the text. */
export function whatsappUrl(text: string, number?: string): string {
  const digits = String(number ?? '').replace(/\D/g, '');
  return `${CLICK_TO_CHAT}${digits || DEFAULT_CONTACT_NUMBER}?text=${encodeURIComponent(text)}`;
}

/** Opens WhatsApp with the text: through the host in the window, else in a new browsing context. */
export async function shareOnWhatsapp(text: string, number?: string): Promise<string> {
  const url = whatsappUrl(text, number);
  let opened = false;
  if (hostBridgePresent()) {
    try {
      await invoke('ouvrir_url_externe', { url });
      opened = true;
    } catch {
      opened = false;
    }
  }
  if (!opened) {
    try {
      window.open(url, '_blank', 'noopener,noreferrer');
    } catch {
      // The message below still tells the user what to do next.
    }
  }
  return WHATSAPP_OPENED;
}

const TRAILING_SEPARATORS = /(?:\s*(?:\/|&|-|,|:|;|\.\.\.|…))+\s*$/;
const TRAILING_JOINING_WORD = /\s+(?:au|aux|de|du|des|d'|d’|l'|l’|la|le|les|et|ou|en|à|pour|par|sur|avec)$/i;
const PRICE_WORDS = ['tarif', 'prix', 'cout', 'montant'];

/** The label of a field as the summary prints it: no parenthesised parts, no trailing joining word. */
export function plainLabel(field: Pick<FieldDefinition, 'cle' | 'libelle'>): string {
  const key = field.cle.toLowerCase();
  const label = String(field.libelle ?? '');
  // Labels are written with accents ("Kilométrage"); the match is made on the bare letters.
  const bareLabel = foldAccents(label).toLowerCase();
  const mentionsKm = /(^|[^a-z0-9])km([^a-z0-9]|$)/;
  const mileage =
    key.includes('kilometr') ||
    bareLabel.includes('kilometr') ||
    mentionsKm.test(key) ||
    mentionsKm.test(bareLabel);
  if (mileage && !PRICE_WORDS.some((word) => key.includes(word))) return 'Kilométrage';
  const plain = (label || field.cle)
    .replace(/\([^)]*\)/g, '')
    .replace(/\s+/g, ' ')
    .trim()
    .replace(TRAILING_SEPARATORS, '')
    .replace(TRAILING_JOINING_WORD, '')
    .trim();
  return plain === '' ? label : plain;
}

/** The WhatsApp summary of one record: a bold heading line, then "- label : value" lines. */
export function recordSummary(module: ModuleDefinition, record: RecordValues, structure: Structure): string {
  const lines = [`*${structure.nomOrganisme} — ${module.objetCentral}*`];
  for (const field of module.champs) {
    const value = record[field.cle];
    const present = value !== undefined && value !== null && String(value).trim() !== '';
    if (isAmountField(field) || present) {
      lines.push(`- ${plainLabel(field)} : ${displayValue(field, value, structure.devise)}`);
    }
  }
  return lines.join('\n');
}

export const SUMMARY_SHARED = 'WhatsApp ouvert avec le récapitulatif de la fiche.';
