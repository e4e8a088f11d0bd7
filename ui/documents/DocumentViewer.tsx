// Over 400 lines: one viewer whose zoom, paging, menu and back handling share its state; the inline icons belong in the shared set.
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import type React from 'react';
import { A4Sheet } from './A4Sheet';
import { orientationOf, type DocumentDescription } from './documentDescription';
import { preparePdfWriter } from './pdfWriter';
import { shareFile } from './saveFile';
import { orientationLabel, type Orientation } from './orientationPrefs';
import { VIEWER_CSS } from './viewerStyles';
import { BACK_VIEWER_EVENT, useBackEvent } from '../kit/backEvents';
import { Icon } from '../kit/icons/Icon';
import { ModalFrame } from '../kit/ModalFrame';
import { useSingleRun } from '../kit/useSingleRun';
import { fitZoom, sheetPages, sheetSize, zoomIn, zoomOut, type ZoomMode } from './viewerLayout';

export interface DocumentViewerProps {
  description: DocumentDescription;
  /** Builds the PDF of the current description as base64; used by "Partager". */
  buildPdf?: () => Promise<string | null | undefined>;
  /** File name of a shared PDF; "document-talvek-<orientation>.pdf" when absent. */
  shareFileName?: string;
  onChangeOrientation: (orientation: Orientation) => void;
  onPrint: () => Promise<void> | void;
  onSavePdf: () => Promise<void> | void;
  onOpenExternally?: () => Promise<void> | void;
  /** Replaces the PDF share (the sheet of one record shares its text summary instead). */
  onShare?: () => Promise<void> | void;
  onClose: () => void;
  /** Message of the caller's last operation, shown when no action is running. */
  operationStatus?: string;
}

/** Time left for the pages to show before the PDF writer is prepared in the background. */
const PREPARE_DELAY_MS = 400;

/** Full-window dialog showing a document description as A4 pages, with its print and PDF actions. */
export function DocumentViewer(props: DocumentViewerProps): React.JSX.Element {
  const { description, onClose } = props;
  const orientation = orientationOf(description);
  const size = sheetSize(orientation);
  const pages = sheetPages(description, orientation);
  const stageRef = useRef<HTMLDivElement>(null);
  const sheetRef = useRef<HTMLDivElement>(null);

  const [zoom, setZoom] = useState(1);
  const [mode, setMode] = useState<ZoomMode>('width');
  const [fullScreen, setFullScreen] = useState(false);
  const [page, setPage] = useState(0);
  const [status, setStatus] = useState('');
  const [menuOpen, setMenuOpen] = useState(false);
  const [stage, setStage] = useState({ width: 0, height: 0 });
  const [contentHeight, setContentHeight] = useState(0);

  // A new orientation or title starts again on the first page, fitted to the width.
  const resetKey = `${orientation}|${description.titre}`;
  const [seenKey, setSeenKey] = useState(resetKey);
  if (seenKey !== resetKey) {
    setSeenKey(resetKey);
    setPage(0);
    setMode('width');
  }
  const current = Math.min(page, pages.length - 1);

  // While the person reads the pages, the PDF writer gets ready for the save that often follows.
  useEffect(() => {
    const timer = window.setTimeout(() => void preparePdfWriter(), PREPARE_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, []);

  useLayoutEffect(() => {
    const stageElement = stageRef.current;
    const sheetElement = sheetRef.current;
    if (!stageElement || !sheetElement) return;
    const measure = () => {
      setStage({ width: stageElement.clientWidth, height: stageElement.clientHeight });
      setContentHeight(sheetElement.offsetHeight);
    };
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(stageElement);
    observer.observe(sheetElement);
    window.addEventListener('resize', measure);
    return () => {
      observer.disconnect();
      window.removeEventListener('resize', measure);
    };
  }, []);

  const fit =
    stage.width > 0
      ? fitZoom({
          mode,
          zoom,
          stageWidth: stage.width,
          stageHeight: stage.height,
          sheetWidth: size.width,
          sheetHeight: size.height,
          contentHeight,
        })
      : { zoom, frameWidth: Math.ceil(size.width * zoom), frameHeight: Math.ceil(size.height * zoom) };
  if (fit.zoom !== zoom) setZoom(fit.zoom);

  // Escape (through the dialog frame) and the shell's back action close the menu first, then the viewer.
  const closeMenuOrViewer = () => {
    if (menuOpen) setMenuOpen(false);
    else onClose();
  };
  useBackEvent(BACK_VIEWER_EVENT, () => {
    (window as unknown as { __talvekBackHandled?: boolean }).__talvekBackHandled = true;
    closeMenuOrViewer();
    return true;
  });

  const shortOrientation = orientationLabel(orientation, true);

  // One action at a time: a second click while a PDF is written or a print prepared does nothing.
  const { busy: running, run } = useSingleRun();
  const busy = running !== undefined;
  const exclusive = (action: () => Promise<void> | void) => {
    setMenuOpen(false);
    return run('action', action);
  };
  const withStatus = async (text: string, action: () => Promise<void> | void) => {
    setStatus(text);
    try {
      await action();
    } finally {
      setStatus('');
    }
  };
  const print = () =>
    exclusive(() => withStatus(`Préparation de l'impression A4 ${shortOrientation}…`, props.onPrint));
  const savePdf = () => withStatus(`Enregistrement du PDF A4 ${shortOrientation}…`, props.onSavePdf);
  const save = () => exclusive(savePdf);
  const share = () =>
    exclusive(async () => {
      if (props.onShare) {
        await props.onShare();
        return;
      }
      setStatus('Préparation du partage PDF…');
      try {
        const base64 = props.buildPdf ? await props.buildPdf() : null;
        if (!base64) {
          setStatus('');
          await savePdf();
          return;
        }
        const name = props.shareFileName || `document-talvek-${orientation}.pdf`;
        const outcome = await shareFile(name, 'application/pdf', base64, description.titre);
        setStatus(outcome.message);
      } catch {
        setStatus('Partage PDF impossible.');
      }
    });
  const openExternally = () => exclusive(() => props.onOpenExternally?.());
  const manual = (next: number) => {
    setMode('manual');
    setZoom(next);
  };

  const title = description.titre;
  const canShare = Boolean(props.onShare || props.buildPdf);
  return (
    <ModalFrame
      label={`Visualiseur PDF A4 : ${title}`}
      testId="visualiseur-a4-interne"
      boxProps={{ 'data-pdf-source': 'a4-proportionnel' }}
      className={`talvek-visualiseur${fullScreen ? ' plein-ecran' : ''}`}
      backdropClassName="talvek-visualiseur-fond talvek-doc-viewer-bg"
      onEscape={closeMenuOrViewer}
    >
      <style>{VIEWER_CSS}</style>
      <div className="talvek-doc-barre talvek-no-print" data-testid="barre-doc-superieure">
        <button
          type="button"
          className="talvek-doc-bouton"
          data-testid="doc-btn-retour"
          aria-label="Retour à l'écran précédent"
          onClick={onClose}
        >
          <Icon name="chevron-gauche" size={16} /> Retour
        </button>
        <div className="talvek-doc-titre" title={title}>
          {title}
        </div>
        <button
          type="button"
          className="talvek-doc-bouton"
          data-testid="fermer-apercu"
          aria-label="Fermer le visualiseur documentaire"
          onClick={onClose}
        >
          <Icon name="fermer" size={14} /> Fermer
        </button>
      </div>
      <div className="talvek-doc-barre talvek-no-print" data-testid="barre-doc-zoom">
        <div role="radiogroup" aria-label="Orientation A4" className="talvek-doc-groupe">
          {(['portrait', 'landscape'] as const).map((value) => (
            <button
              key={value}
              type="button"
              role="radio"
              aria-checked={orientation === value}
              className="talvek-doc-bouton"
              data-testid={`orientation-apercu-${value}`}
              onClick={() => props.onChangeOrientation(value)}
            >
              {orientationLabel(value, true)}
            </button>
          ))}
        </div>
        <span className="talvek-doc-sep" />
        <button
          type="button"
          className="talvek-doc-bouton"
          data-testid="doc-zoom-moins"
          aria-label="Zoom arrière"
          onClick={() => manual(zoomOut(zoom))}
        >
          −
        </button>
        <span className="talvek-doc-pct" data-testid="doc-zoom-pct">{`${Math.round(zoom * 100)} %`}</span>
        <button
          type="button"
          className="talvek-doc-bouton"
          data-testid="doc-zoom-plus"
          aria-label="Zoom avant"
          onClick={() => manual(zoomIn(zoom))}
        >
          +
        </button>
        <button
          type="button"
          className={`talvek-doc-bouton${mode === 'width' ? ' actif' : ''}`}
          data-testid="doc-zoom-fit"
          title="Ajuster à la largeur"
          onClick={() => setMode('width')}
        >
          Largeur
        </button>
        <button
          type="button"
          className={`talvek-doc-bouton${mode === 'page' ? ' actif' : ''}`}
          data-testid="doc-zoom-page"
          title="Ajuster à la page entière"
          onClick={() => setMode('page')}
        >
          Page
        </button>
        <button
          type="button"
          className={`talvek-doc-bouton${fullScreen ? ' actif' : ''}`}
          data-testid="doc-plein-ecran"
          onClick={() => setFullScreen((on) => !on)}
        >
          {fullScreen ? 'Réduire' : 'Plein écran'}
        </button>
        <span className="talvek-doc-sep" />
        <button
          type="button"
          className="talvek-doc-bouton"
          data-testid="doc-page-prec"
          disabled={current === 0}
          onClick={() => setPage(current - 1)}
        >
          Préc.
        </button>
        <span
          className="talvek-doc-ind"
          data-testid="doc-page-ind"
        >{`Page ${current + 1} sur ${pages.length}`}</span>
        <button
          type="button"
          className="talvek-doc-bouton"
          data-testid="doc-page-suiv"
          disabled={current >= pages.length - 1}
          onClick={() => setPage(current + 1)}
        >
          Suiv.
        </button>
      </div>
      {/* The stage scrolls: it takes the focus so that arrows and page keys move the sheet. */}
      <div
        className="talvek-doc-scene"
        ref={stageRef}
        tabIndex={0}
        role="region"
        aria-label={`Feuille A4 : ${title}`}
      >
        <div className="talvek-doc-cadre" style={{ width: fit.frameWidth, height: fit.frameHeight }}>
          <A4Sheet
            description={description}
            orientation={orientation}
            page={pages[current] ?? { debut: 0, fin: 0, derniere: true }}
            pageIndex={current}
            pageCount={pages.length}
            zoom={fit.zoom}
            sheetRef={sheetRef}
          />
        </div>
      </div>
      <div className="talvek-doc-barre bas talvek-no-print" data-testid="barre-doc-inferieure">
        <div className="talvek-doc-statut" role="status" aria-live="polite" data-testid="doc-statut">
          {status || props.operationStatus || ''}
        </div>
        <button
          type="button"
          className="talvek-doc-bouton"
          data-testid="apercu-imprimer"
          disabled={busy}
          onClick={() => void print()}
        >
          <Icon name="imprimante" size={16} /> Imprimer
        </button>
        <button
          type="button"
          className="talvek-doc-bouton principal"
          data-testid="apercu-telecharger-pdf"
          disabled={busy}
          onClick={() => void save()}
        >
          Enregistrer PDF
        </button>
        {canShare && (
          <button
            type="button"
            className="talvek-doc-bouton"
            data-testid="apercu-partager"
            disabled={busy}
            onClick={() => void share()}
          >
            Partager
          </button>
        )}
        {props.onOpenExternally && (
          <div className="talvek-doc-menu">
            <button
              type="button"
              className="talvek-doc-bouton"
              data-testid="doc-menu-plus-actions"
              aria-label="Autres options PDF"
              aria-expanded={menuOpen}
              onClick={() => setMenuOpen((open) => !open)}
            >
              ⋯
            </button>
            {menuOpen && (
              <div className="talvek-doc-menu-liste" role="menu">
                <button
                  type="button"
                  role="menuitem"
                  data-testid="apercu-ouvrir-externe"
                  disabled={busy}
                  onClick={() => void openExternally()}
                >
                  Ouvrir dans lecteur externe
                </button>
              </div>
            )}
          </div>
        )}
      </div>
    </ModalFrame>
  );
}
