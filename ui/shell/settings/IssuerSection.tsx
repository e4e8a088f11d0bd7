import type React from 'react';
import { useEffect, useState } from 'react';
import type { ISSUER_IMAGE_FIELDS } from '../../core/issuer';
import { defaultIssuer, ISSUER_NAME, loadIssuer, saveIssuer, type Issuer } from '../../core/issuer';
import { useShell } from '../shellContext';
import { importImage } from './images';
import { SAVE_FAILED } from './saveFailure';
import { useSingleRun } from '../../kit/useSingleRun';

type TextKey = 'slogan' | 'contact' | 'portail' | 'ville' | 'signataireTitre' | 'signataireNom';
type ImageKey = (typeof ISSUER_IMAGE_FIELDS)[number];

const TEXTS: readonly { key: TextKey; label: string }[] = [
  { key: 'slogan', label: 'Slogan' },
  { key: 'contact', label: 'Ligne de contact' },
  { key: 'portail', label: 'Ligne du portail' },
  { key: 'ville', label: 'Ville de délivrance' },
  { key: 'signataireTitre', label: 'Titre du signataire' },
  { key: 'signataireNom', label: 'Nom du signataire' },
];

const IMAGES: readonly { key: ImageKey; label: string; testId: string }[] = [
  { key: 'logoDataUrl', label: 'Logo', testId: 'logo' },
  { key: 'signatureDataUrl', label: 'Signature', testId: 'signature' },
  { key: 'cachetDataUrl', label: 'Cachet', testId: 'cachet' },
];

/** Who issues the training certificates and diploma: texts and images, with built-in defaults. */
export function IssuerSection({ onMessage }: { onMessage: (text: string) => void }): React.JSX.Element {
  const { store, account } = useShell();
  const [issuer, setIssuer] = useState<Issuer>(defaultIssuer);
  const { busy: saving, run } = useSingleRun();
  const busy = saving !== undefined;

  useEffect(() => {
    let live = true;
    loadIssuer(store).then(
      (loaded) => live && setIssuer(loaded),
      () => live && onMessage('Lecture des données locales impossible.'),
    );
    return () => {
      live = false;
    };
  }, [store, onMessage]);

  const persist = (next: Issuer, message: string) =>
    run('enregistrement', async () => {
      try {
        await saveIssuer(store, next, account.identifiant || 'proprietaire');
        setIssuer(next);
        onMessage(message);
      } catch {
        onMessage(SAVE_FAILED);
      }
    });

  const choose = async (key: ImageKey, input: HTMLInputElement) => {
    const file = input.files?.[0];
    input.value = '';
    if (!file) return;
    const imported = await importImage(file);
    if (!imported.ok) {
      onMessage(imported.message);
      return;
    }
    setIssuer((current) => ({ ...current, [key]: imported.url }));
  };

  return (
    <section className="talvek-carte" data-testid="param-emetteur">
      <h2>Émetteur des certificats de formation ({ISSUER_NAME})</h2>
      <div className="talvek-grille-champs">
        {TEXTS.map((t) => (
          <label key={t.key} className="talvek-champ">
            <span>{t.label}</span>
            <input
              data-testid={`emetteur-${t.key}`}
              value={issuer[t.key]}
              onChange={(e) => setIssuer({ ...issuer, [t.key]: e.target.value })}
            />
          </label>
        ))}
      </div>
      {IMAGES.map((image) => (
        <div className="talvek-visuel" key={image.key}>
          <label className="talvek-bouton talvek-import">
            {image.label} de l’émetteur
            <input
              type="file"
              accept="image/png,image/jpeg,image/webp"
              data-testid={`emetteur-import-${image.testId}`}
              onChange={(e) => void choose(image.key, e.currentTarget)}
            />
          </label>
          <span className="talvek-apercu-visuel" style={{ maxWidth: 80 }}>
            <img src={issuer[image.key]} alt={`${image.label} de l’émetteur`} style={{ maxWidth: 80 }} />
          </span>
        </div>
      ))}
      <div className="talvek-actions">
        <button
          type="button"
          className="talvek-bouton talvek-primaire"
          disabled={busy}
          data-testid="btn-enregistrer-emetteur"
          onClick={() => void persist(issuer, 'Émetteur des certificats enregistré.')}
        >
          Enregistrer l’émetteur
        </button>
        <button
          type="button"
          className="talvek-bouton"
          disabled={busy}
          onClick={() => void persist(defaultIssuer(), 'Émetteur des certificats rétabli par défaut.')}
        >
          Rétablir l’émetteur par défaut
        </button>
      </div>
    </section>
  );
}
