/**
 * The record form of the module screen: a new record (from its draft) or an edited one, the
 * field changes, and the save through the channel with its checks and messages.
 */
import { useState } from 'react';
import { computeFields } from '../core/catalogue/automatic';
import type { ModuleDefinition, RecordValues } from '../core/catalogue/types';
import type { StoredRecord } from '../core/store/records';
import {
  deleteDraft,
  draftKey,
  newRecordValues,
  readDraft,
  recordFormValues,
  validateRecord,
  writeDraft,
  type FormErrors,
} from './formValues';
import type { RecordChannel } from './recordChannel';
import type { WorkspaceRights } from './screenContract';

export interface FormSession {
  id?: string;
  baseVersion?: number;
  values: RecordValues;
  errors: FormErrors;
  dirty: boolean;
}

export interface FormSessionOptions {
  module: ModuleDefinition;
  channel: RecordChannel | undefined;
  droits: WorkspaceRights;
  training: boolean;
  say: (text: string) => void;
  /** After a save that was applied, or a refusal that ends the form (conflict). */
  onSaved: () => Promise<void>;
  onLeave: () => void;
  onUnsavedClosed: () => void;
}

export function useFormSession(options: FormSessionOptions) {
  const { module, channel, droits, training, say } = options;
  const [form, setForm] = useState<FormSession | null>(null);
  const [saving, setSaving] = useState(false);

  const openNew = (): boolean => {
    if (!droits.peutEcrire) {
      say("Rôle Lecteur : la création d'enregistrements n'est pas autorisée.");
      return false;
    }
    const values = newRecordValues(module, readDraft(draftKey(module.id, training)), new Date());
    setForm({ values, errors: {}, dirty: false });
    return true;
  };

  const openEdit = (record: StoredRecord): boolean => {
    if (!droits.peutEcrire) {
      say("Rôle Lecteur : la modification n'est pas autorisée.");
      return false;
    }
    const version = Number(record.version_enregistrement);
    setForm({
      id: String(record.id),
      baseVersion: Number.isInteger(version) && version >= 1 ? version : 1,
      values: recordFormValues(module, record),
      errors: {},
      dirty: false,
    });
    return true;
  };

  const changeField = (cle: string, value: unknown) => {
    if (!form) return;
    const values = { ...form.values, [cle]: value };
    const errors = { ...form.errors };
    delete errors[cle];
    setForm({ ...form, values, errors, dirty: true });
    if (!form.id) writeDraft(draftKey(module.id, training), values);
  };

  const save = async () => {
    if (!form || saving) return;
    if (!droits.peutEcrire) return say('Rôle Lecteur : enregistrement refusé (lecture seule).');
    const values = computeFields(module, form.values);
    const errors = validateRecord(module, values);
    if (Object.keys(errors).length > 0) {
      setForm({ ...form, errors });
      options.onUnsavedClosed();
      return;
    }
    const toWrite: RecordValues = { ...values, est_exemple: false };
    if (form.id) toWrite.id = form.id;
    setSaving(true);
    const outcome = channel
      ? await channel.save(module.table, toWrite, form.baseVersion)
      : { ok: false, message: undefined, conflit: false };
    setSaving(false);
    if (!outcome.ok) {
      say(outcome.message || 'Enregistrement non appliqué.');
      options.onUnsavedClosed();
      if (outcome.conflit) options.onLeave();
      return;
    }
    if (!form.id) deleteDraft(draftKey(module.id, training));
    say(outcome.message || (form.id ? 'Modifications enregistrées.' : 'Enregistrement créé avec succès.'));
    options.onLeave();
    await options.onSaved();
  };

  return { form, setForm, saving, openNew, openEdit, changeField, save };
}
