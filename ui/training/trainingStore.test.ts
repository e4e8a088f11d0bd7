import { beforeEach, describe, expect, it } from 'vitest';
import { moduleById } from '../core/catalogue/catalogue';
import { putRaw, readAll, upsert } from '../core/store/records';
import { openTestStore, type TestStore } from '../test/store';
import { questionBank } from './questionBank';
import { allPassed, newDiplomaReference, type Answers } from './scoring';
import { countTrainingRecords, loadResults, submitEvaluation } from './trainingStore';

const module1 = moduleById('module1');
const questions = questionBank(module1);

/** Answers with the first `right` questions answered correctly and the others wrongly. */
function answers(right: number): Answers {
  return Object.fromEntries(questions.map((q, i) => [q.id, i < right ? q.bonne : (q.bonne + 1) % 3]));
}

let t: TestStore;
beforeEach(async () => {
  t = await openTestStore({ start: '2026-11-20T09:15:42.518Z' });
});

describe('evaluation', () => {
  it('passes at 16/20 with the dates set, then keeps 16, its dates and reference after an 8/20', async () => {
    const first = await submitEvaluation(t.store, 'Awa Mbemba', module1, answers(4), t.clock.now());
    expect(first).toMatchObject({
      ok: true,
      message:
        'Évaluation réussie pour « Projets, Conventions & Bailleurs » : 16/20 (4/5 bonnes réponses). Certificat et corrigé officiels débloqués !',
      record: {
        id: 'Awa Mbemba::module1',
        apprenant_id: 'Awa Mbemba',
        module_id: 'module1',
        etat: 'reussi',
        note: 16,
        date_reussite: '20/11/2026',
        date_delivrance: '20/11/2026',
        reference: 'CERT-ONG-MODULE1-2518',
      },
    });

    t.clock.set('2026-12-02T10:00:00.777Z');
    const second = await submitEvaluation(t.store, 'Awa Mbemba', module1, answers(2), t.clock.now());
    expect(second.message).toBe(
      'Note obtenue : 8/20 (2/5). Le seuil requis est de 14/20 — relisez le sujet ou le guide et réessayez.',
    );
    const stored = await readAll(t.store, 'formation');
    expect(stored).toEqual([first.ok && first.record]);
  });

  it('stores 12/20 as en_cours without dates, and a later pass dates it that day', async () => {
    await submitEvaluation(t.store, 'Awa', module1, answers(3), t.clock.now());
    const [kept] = await readAll(t.store, 'formation');
    expect(kept).toEqual({
      id: 'Awa::module1',
      apprenant_id: 'Awa',
      module_id: 'module1',
      etat: 'en_cours',
      note: 12,
      reference: 'CERT-ONG-MODULE1-2518',
    });
    t.clock.set('2026-11-21T08:00:00.001Z');
    const passed = await submitEvaluation(t.store, 'Awa', module1, answers(5), t.clock.now());
    expect(passed.ok && passed.record).toMatchObject({
      etat: 'reussi',
      note: 20,
      date_reussite: '21/11/2026',
      reference: 'CERT-ONG-MODULE1-2518',
    });
  });

  it('stores nothing while a question is unanswered', async () => {
    const partial = { ...answers(5), q3: undefined };
    expect(await submitEvaluation(t.store, 'Awa', module1, partial, t.clock.now())).toEqual({
      ok: false,
      message: "Répondez à l'ensemble des 5 questions avant de valider votre évaluation.",
    });
    expect(await readAll(t.store, 'formation')).toEqual([]);
  });

  it('gives the diploma a new reference at each opening', () => {
    expect(newDiplomaReference(new Date(1_700_000_001_234))).toBe('DIPL-ONG-1234');
    expect(newDiplomaReference(new Date(1_700_000_005_678))).toBe('DIPL-ONG-5678');
  });
});

describe('loading', () => {
  it("keeps the learner's well-formed results only and shares them between equal full names", async () => {
    await putRaw(t.store, 'formation', [
      { id: 'Awa::module1', apprenant_id: 'Awa', module_id: 'module1', note: 16, reference: 'R1' },
      { id: 'Awa::module2', apprenant_id: 'Awa', module_id: 'module2', note: '20', date_reussite: 5 },
      { id: 'Awa::x', apprenant_id: 'Awa', module_id: 7, note: 20 },
      { id: 'Paul::module1', apprenant_id: 'Paul', module_id: 'module1', note: 20 },
    ]);
    const results = await loadResults(t.store, 'Awa');
    expect(Object.fromEntries(results)).toEqual({ module1: { note: 16, reference: 'R1' }, module2: {} });
    expect(allPassed(['module1'], results)).toBe(true);
    expect(allPassed(['module1', 'module2'], results)).toBe(false);
  });

  it('counts the training records of each module apart from the real ones', async () => {
    await upsert(t.store, module1.table, { intitule_projet: 'Essai' }, 'chef', true);
    await upsert(t.store, module1.table, { intitule_projet: 'Réel' }, 'chef', false);
    expect(await countTrainingRecords(t.store, [module1, moduleById('module2')])).toEqual({
      module1: 1,
      module2: 0,
    });
  });
});
