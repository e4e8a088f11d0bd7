/**
 * Style sheet of the document viewer, rendered with it so that the viewer looks the same wherever
 * it is mounted. The bars never print; when the main window itself prints, the application's
 * frame is hidden as well.
 */
import { PHONE_MAX_WIDTH } from '../core/screenSize';

export const VIEWER_CSS = `
.talvek-visualiseur-fond { position: fixed; inset: 0; background: rgba(15, 23, 42, 0.55); display: flex;
  align-items: center; justify-content: center; z-index: 1000; }
.talvek-visualiseur { display: flex; flex-direction: column; width: 100%; max-width: 1180px;
  height: min(92vh, 920px); background: #F1F5F9; border-radius: 10px; overflow: hidden;
  box-shadow: 0 20px 50px rgba(15, 23, 42, 0.35); font-family: Inter, Roboto, system-ui, sans-serif; }
.talvek-visualiseur.plein-ecran { max-width: none; height: 100%; border-radius: 0; }
@media (max-width: ${PHONE_MAX_WIDTH}px) { .talvek-visualiseur { max-width: none; height: 100%; border-radius: 0; } }
.talvek-doc-barre { display: flex; align-items: center; gap: 8px; padding: 8px 12px; background: #FFFFFF;
  border-bottom: 1px solid #E2E8F0; flex-wrap: wrap; }
.talvek-doc-barre.bas { border-top: 1px solid #E2E8F0; border-bottom: none; }
.talvek-doc-titre { flex: 1; min-width: 0; font-weight: 700; color: #1D3F91; white-space: nowrap;
  overflow: hidden; text-overflow: ellipsis; text-align: center; }
.talvek-doc-bouton { display: inline-flex; align-items: center; gap: 6px; min-height: 34px; padding: 0 12px;
  border: 1px solid #CBD5E1; border-radius: 8px; background: #FFFFFF; color: #1E293B; font: inherit;
  font-size: 13px; cursor: pointer; }
.talvek-doc-bouton:disabled { opacity: 0.45; cursor: default; }
.talvek-doc-bouton[aria-checked="true"], .talvek-doc-bouton.actif { background: #1D3F91; border-color: #1D3F91; color: #FFFFFF; }
.talvek-doc-bouton.principal { background: #1D3F91; border-color: #1D3F91; color: #FFFFFF; font-weight: 600; }
.talvek-doc-groupe { display: inline-flex; align-items: center; gap: 4px; }
.talvek-doc-sep { width: 1px; height: 24px; background: #E2E8F0; margin: 0 4px; }
.talvek-doc-pct { min-width: 48px; text-align: center; font-variant-numeric: tabular-nums; font-size: 13px; }
.talvek-doc-ind { min-width: 96px; text-align: center; font-size: 13px; }
.talvek-doc-scene { flex: 1; min-height: 0; overflow: auto; background: #334155; display: flex; padding: 10px; }
.talvek-doc-cadre { margin: auto; flex: none; position: relative; }
.talvek-doc-statut { flex: 1; min-width: 0; font-size: 13px; color: #334155; }
.talvek-doc-menu { position: relative; }
.talvek-doc-menu-liste { position: absolute; right: 0; bottom: 42px; background: #FFFFFF; border: 1px solid #CBD5E1;
  border-radius: 8px; box-shadow: 0 8px 24px rgba(15, 23, 42, 0.2); padding: 4px; min-width: 230px; }
.talvek-doc-menu-liste button { width: 100%; border: none; background: none; text-align: left; padding: 8px 10px;
  font: inherit; font-size: 13px; cursor: pointer; border-radius: 6px; }
.talvek-doc-menu-liste button:hover { background: #EEF2FF; }
.talvek-feuille { position: absolute; top: 0; left: 0; transform-origin: 0 0; background: #FFFFFF; color: #111318;
  box-shadow: 0 6px 24px rgba(0, 0, 0, 0.35); padding: 28px 32px 24px; box-sizing: border-box; display: flex;
  flex-direction: column; font-family: Inter, system-ui, sans-serif; }
.talvek-feuille table { width: 100%; border-collapse: collapse; }
.talvek-feuille th { background: #1D3F91; color: #FFFFFF; border: 1px solid #93A8D8; font-weight: 700; }
.talvek-feuille td { border: 1px solid #CBD5E1; overflow-wrap: break-word; }
.talvek-feuille tbody tr:nth-child(even) td { background: #F8FAFC; }
.talvek-feuille .totaux td { background: #EEF2FF; color: #1D3F91; font-weight: 800; border-top: 1.5px solid #1D3F91; }
@media print {
  .talvek-no-print, .app-entete, .app-barre-laterale, .app-nav-bas, .app-barre-contexte { display: none !important; }
}
`;
