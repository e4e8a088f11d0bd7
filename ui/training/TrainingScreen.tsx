import type React from 'react';
import { useCallback, useEffect, useState } from 'react';
import { APPLICATION } from '../core/catalogue/application';
import { CATALOGUE } from '../core/catalogue/catalogue';
import type { ModuleDefinition } from '../core/catalogue/types';
import { loadIssuer, type Issuer } from '../core/issuer';
import type { LocalStore } from '../core/store/database';
import type { Structure } from '../core/structure';
import type { CertificateBlock } from '../documents/certificate';
import type { OpenDocument } from '../documents/documentRequests';
import { Icon } from '../kit/icons/Icon';
import { diploma, moduleCertificate } from './certificates';
import { QuizForm } from './QuizForm';
import { allPassed, isPassed, PASS_MARK, type Answers, type ModuleResult } from './scoring';
import { countTrainingRecords, loadResults, submitEvaluation } from './trainingStore';
import { certificateViewerDocument, evaluationViewerDocument } from './trainingViewer';
import { useSingleRun } from '../kit/useSingleRun';
import './training.css';

export interface TrainingScreenProps {
  store: LocalStore;
  /** The learner: the signed-in account's full name. */
  apprenant: string;
  structure: Structure;
  openDocument: (document: OpenDocument) => void;
  /** Switches to training mode and opens the module. */
  onPractise: (moduleId: string) => void;
  now?: () => Date;
}

const READ_FAILED = 'Lecture des données locales impossible.';
const WRITE_FAILED = "Enregistrement du résultat impossible : l'évaluation n'a pas été notée.";

interface Loaded {
  results: Map<string, ModuleResult>;
  counts: Record<string, number>;
}

function badge(note: number | undefined): { text: string; passed: boolean } {
  if (note === undefined) return { text: 'À commencer', passed: false };
  return isPassed(note) ? { text: 'Réussi', passed: true } : { text: 'À reprendre', passed: false };
}

/** The offline course: practice, five-question evaluations, certificates and the diploma. */
export function TrainingScreen(props: TrainingScreenProps): React.JSX.Element {
  const { store, apprenant, structure, openDocument, onPractise } = props;
  const now = props.now ?? (() => new Date());
  const [loaded, setLoaded] = useState<Loaded>({ results: new Map(), counts: {} });
  const [message, setMessage] = useState('');
  const [quiz, setQuiz] = useState<{ module: ModuleDefinition; answers: Answers } | null>(null);
  const { busy: submitting, run } = useSingleRun();
  const busy = submitting !== undefined;

  const reload = useCallback(async () => {
    const [results, counts] = await Promise.all([
      loadResults(store, apprenant),
      countTrainingRecords(store, CATALOGUE),
    ]);
    return { results, counts };
  }, [store, apprenant]);

  useEffect(() => {
    let live = true;
    reload().then(
      (next) => live && setLoaded(next),
      () => live && setMessage(READ_FAILED),
    );
    return () => {
      live = false;
    };
  }, [reload]);

  const { results, counts } = loaded;
  const passedCount = CATALOGUE.filter((m) => isPassed(results.get(m.id)?.note)).length;

  const submit = async () => {
    if (!quiz) return;
    await run('evaluation', async () => {
      try {
        const outcome = await submitEvaluation(store, apprenant, quiz.module, quiz.answers, now());
        setMessage(outcome.message);
        if (!outcome.ok) return;
        setQuiz(null);
        // The result is stored: a failed refresh must not say that the evaluation was lost.
        setLoaded(await reload().catch(() => loaded));
      } catch {
        setMessage(WRITE_FAILED);
      }
    });
  };

  const openEvaluation = (module: ModuleDefinition, corrige: boolean) =>
    openDocument(
      evaluationViewerDocument(module, apprenant, results.get(module.id)?.note, corrige, structure, now()),
    );

  // The issuer is read at each opening, so a changed setting shows on the next certificate.
  const openCertificate = async (build: (issuer: Issuer) => CertificateBlock) => {
    try {
      openDocument(certificateViewerDocument(build(await loadIssuer(store)), structure));
    } catch {
      setMessage(READ_FAILED);
    }
  };

  return (
    <section className="talvek-formation" data-testid="ecran-formation">
      <div className="talvek-carte">
        <h2 className="talvek-titre-ecran">
          <Icon name="formation" />
          Formation officielle — {APPLICATION.nom}
        </h2>
        <p className="talvek-sous-titre" data-testid="progression-formation">
          Apprenant : <strong>{apprenant}</strong> · Progression :{' '}
          <strong>
            {passedCount} module(s) réussi(s) sur {CATALOGUE.length}
          </strong>{' '}
          (seuil de réussite : {PASS_MARK}/20).
        </p>
        <div role="status" aria-live="polite">
          {message && (
            <div className="talvek-info talvek-message" data-testid="message-formation">
              <span>{message}</span>
              <button type="button" className="talvek-bouton talvek-petit" onClick={() => setMessage('')}>
                Fermer
              </button>
            </div>
          )}
        </div>
      </div>
      {quiz && (
        <QuizForm
          module={quiz.module}
          answers={quiz.answers}
          busy={busy}
          onAnswer={(id, option) => setQuiz({ ...quiz, answers: { ...quiz.answers, [id]: option } })}
          onSubject={() => openEvaluation(quiz.module, false)}
          onCancel={() => setQuiz(null)}
          onSubmit={() => void submit()}
        />
      )}
      <div className="talvek-formation-modules">
        {CATALOGUE.map((m) => {
          const note = results.get(m.id)?.note;
          const state = badge(note);
          return (
            <article
              key={m.id}
              className="talvek-carte talvek-formation-carte"
              data-testid={`formation-${m.id}`}
            >
              <div className="talvek-formation-entete">
                <h3>{m.nom}</h3>
                <span
                  className={`talvek-etat-formation${state.passed ? ' reussi' : ''}`}
                  data-testid={`etat-formation-${m.id}`}
                >
                  {state.text}
                </span>
              </div>
              <p className="talvek-formation-ligne">
                Exercice guidé sur « {m.objetCentral} » · Fiches d'entraînement créées :{' '}
                <strong data-testid={`fiches-formation-${m.id}`}>{counts[m.id] ?? 0}</strong> · Note :{' '}
                <strong data-testid={`note-formation-${m.id}`}>
                  {note === undefined ? 'À évaluer' : `${note}/20`}
                </strong>
              </p>
              <div className="talvek-formation-actions">
                <button
                  type="button"
                  className="talvek-bouton talvek-primaire"
                  data-testid={`entrainer-${m.id}`}
                  onClick={() => onPractise(m.id)}
                >
                  S'entraîner en mode formation
                </button>
                <button
                  type="button"
                  className="talvek-bouton"
                  data-testid={`evaluer-${m.id}`}
                  onClick={() => {
                    setMessage('');
                    setQuiz({ module: m, answers: {} });
                  }}
                >
                  Passer l'évaluation (/20)
                </button>
                <button
                  type="button"
                  className="talvek-bouton"
                  data-testid={`sujet-pdf-${m.id}`}
                  onClick={() => openEvaluation(m, false)}
                >
                  Sujet PDF
                </button>
                {state.passed && (
                  <>
                    <button
                      type="button"
                      className="talvek-bouton"
                      data-testid={`corrige-pdf-${m.id}`}
                      onClick={() => openEvaluation(m, true)}
                    >
                      Corrigé PDF
                    </button>
                    <button
                      type="button"
                      className="talvek-bouton"
                      data-testid={`certificat-${m.id}`}
                      onClick={() =>
                        void openCertificate((issuer) =>
                          moduleCertificate(m, apprenant, results.get(m.id), issuer, now()),
                        )
                      }
                    >
                      Certificat officiel
                    </button>
                  </>
                )}
              </div>
            </article>
          );
        })}
      </div>
      {allPassed(
        CATALOGUE.map((m) => m.id),
        results,
      ) && (
        <div className="talvek-carte talvek-diplome-carte" data-testid="carte-diplome-formation">
          <h3>Diplôme officiel TALVEK de fin de formation acquis</h3>
          <p>Tous les 5 modules ont atteint le seuil de {PASS_MARK}/20.</p>
          <button
            type="button"
            className="talvek-bouton talvek-primaire"
            data-testid="ouvrir-diplome-officiel"
            onClick={() => void openCertificate((issuer) => diploma(apprenant, issuer, now()))}
          >
            Ouvrir le diplôme officiel TALVEK
          </button>
        </div>
      )}
    </section>
  );
}
