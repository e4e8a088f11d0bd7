import type React from 'react';
import { useEffect, useRef } from 'react';
import type { ModuleDefinition } from '../core/catalogue/types';
import { questionBank } from './questionBank';
import type { Answers } from './scoring';

interface QuizFormProps {
  module: ModuleDefinition;
  answers: Answers;
  busy: boolean;
  onAnswer: (questionId: string, option: number) => void;
  onSubject: () => void;
  onCancel: () => void;
  onSubmit: () => void;
}

/** The five questions of a module's evaluation, one choice each. */
export function QuizForm(props: QuizFormProps): React.JSX.Element {
  const { module, answers } = props;
  const formRef = useRef<HTMLFormElement>(null);
  // The form opens above the cards: bring it into view from whichever card was clicked.
  useEffect(() => {
    formRef.current?.scrollIntoView({ block: 'start' });
  }, [module.id]);
  return (
    <form
      ref={formRef}
      className="talvek-carte talvek-quiz"
      data-testid="quiz-formation"
      onSubmit={(event) => {
        event.preventDefault();
        props.onSubmit();
      }}
    >
      <h3>Évaluation vérifiée — {module.nom} (notée sur 20)</h3>
      <div className="talvek-actions" style={{ marginTop: 0, marginBottom: 12 }}>
        <button type="button" className="talvek-bouton talvek-petit" onClick={props.onSubject}>
          Sujet PDF / Imprimer
        </button>
      </div>
      {questionBank(module).map((q, i) => (
        <fieldset key={q.id}>
          <legend>
            Question {i + 1}/5 — {q.enonce}
          </legend>
          {q.options.map((option, j) => (
            <label key={j}>
              <input
                type="radio"
                name={`quiz-${module.id}-${q.id}`}
                data-testid={`reponse-${q.id}-${j}`}
                checked={answers[q.id] === j}
                onChange={() => props.onAnswer(q.id, j)}
              />
              <span>{option}</span>
            </label>
          ))}
        </fieldset>
      ))}
      <div className="talvek-actions">
        <button type="button" className="talvek-bouton" onClick={props.onCancel}>
          Annuler
        </button>
        <button
          type="submit"
          className="talvek-bouton talvek-primaire"
          disabled={props.busy}
          data-testid="soumettre-quiz-formation"
        >
          Corriger et noter (/20)
        </button>
      </div>
    </form>
  );
}
