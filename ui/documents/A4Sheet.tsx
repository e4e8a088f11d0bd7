import type React from 'react';
import {
  formatLabel,
  headerRightLines,
  signatureTexts,
  type DocumentDescription,
} from './documentDescription';
import { CertificateSheet } from './CertificateSheet';
import { logoImage, signatureImages } from './imageData';
import { DENSITY_PADDING_CSS, type CellStyle } from './alignmentProfiles';
import { orientationLabel, type Orientation } from './orientationPrefs';
import { sheetSize, type SheetPage } from './viewerLayout';

interface A4SheetProps {
  description: DocumentDescription;
  orientation: Orientation;
  page: SheetPage;
  pageIndex: number;
  pageCount: number;
  zoom: number;
  sheetRef?: React.Ref<HTMLDivElement>;
}

const BLUE = '#1D3F91';

function cellCss(style: CellStyle | undefined, tableDensity: string, fallback?: string): React.CSSProperties {
  const pad = DENSITY_PADDING_CSS[style?.pad ?? (tableDensity as keyof typeof DENSITY_PADDING_CSS)];
  return {
    textAlign: style?.h ?? (fallback as React.CSSProperties['textAlign']) ?? 'left',
    verticalAlign: style?.v ?? 'middle',
    padding: pad ?? DENSITY_PADDING_CSS.normal,
  };
}

function Pairs({
  description,
  columns,
}: {
  description: DocumentDescription;
  columns: number;
}): React.JSX.Element {
  return (
    <div
      style={{ display: 'grid', gridTemplateColumns: `repeat(${columns}, 1fr)`, gap: 8, marginBottom: 14 }}
    >
      {(description.pairesFiche ?? []).map((pair, i) => (
        <div
          key={i}
          style={{
            gridColumn: pair.pleineLargeur ? '1 / -1' : undefined,
            border: '1px solid #CBD5E1',
            borderRadius: 6,
            padding: '6px 10px',
            background: pair.estMontant && !pair.pleineLargeur ? '#F1F5FE' : '#F8FAFC',
          }}
        >
          <div style={{ fontSize: 10.5, fontWeight: 700, color: '#475569', textTransform: 'uppercase' }}>
            {pair.libelle}
          </div>
          <div
            style={
              pair.estMontant && !pair.pleineLargeur
                ? {
                    fontSize: 13,
                    fontWeight: 800,
                    color: BLUE,
                    textAlign: 'right',
                    fontVariantNumeric: 'tabular-nums',
                  }
                : { fontSize: 13 }
            }
          >
            {pair.valeur}
          </div>
        </div>
      ))}
    </div>
  );
}

function Table({
  description,
  page,
  landscape,
}: {
  description: DocumentDescription;
  page: SheetPage;
  landscape: boolean;
}): React.JSX.Element {
  const density = description.densiteTableau ?? 'normal';
  const alignments = description.alignements ?? [];
  const totals = description.ligneTotaux ?? [];
  return (
    <table style={{ fontSize: landscape ? 11.5 : 12, marginBottom: 14 }}>
      <thead>
        <tr>
          {description.entetes.map((heading, col) => (
            <th key={col} style={cellCss(description.alignementsEntetes?.[col], density, alignments[col])}>
              {heading}
            </th>
          ))}
        </tr>
      </thead>
      <tbody>
        {description.lignes.slice(page.debut, page.fin).map((row, i) => {
          const r = page.debut + i;
          return (
            <tr key={r}>
              {description.entetes.map((_, col) => (
                <td
                  key={col}
                  style={cellCss(description.alignementsCellules?.[r]?.[col], density, alignments[col])}
                >
                  {row[col] ?? ''}
                </td>
              ))}
            </tr>
          );
        })}
        {page.derniere && totals.length > 0 && (
          <tr className="totaux" data-testid="apercu-ligne-totaux">
            {description.entetes.map((_, col) => (
              <td
                key={col}
                style={cellCss(undefined, density, alignments[col] ?? (col === 0 ? 'left' : 'right'))}
              >
                {totals[col] ?? ''}
              </td>
            ))}
          </tr>
        )}
      </tbody>
    </table>
  );
}

function Signature({ description }: { description: DocumentDescription }): React.JSX.Element {
  const texts = signatureTexts(description);
  const images = signatureImages(description.structure);
  const hasImages = Boolean(images.signature || images.cachet);
  return (
    <div
      data-testid="apercu-signature"
      style={{ width: 264, marginLeft: 'auto', marginTop: 18, textAlign: 'center', fontSize: 12 }}
    >
      <div style={{ color: '#475569' }}>{texts.lieuDate}</div>
      <div style={{ fontWeight: 700, marginTop: 4 }}>{texts.fonction}</div>
      {hasImages ? (
        <>
          <div
            style={{ display: 'flex', justifyContent: 'center', alignItems: 'center', gap: 10, marginTop: 6 }}
          >
            {images.signature && (
              <img
                src={images.signature}
                alt=""
                style={{ maxWidth: 120, maxHeight: 60, objectFit: 'contain' }}
              />
            )}
            {images.cachet && (
              <img src={images.cachet} alt="" style={{ maxWidth: 68, maxHeight: 68, objectFit: 'contain' }} />
            )}
          </div>
          <div style={{ fontSize: 10, fontStyle: 'italic', color: '#64748B' }}>Signature importée</div>
        </>
      ) : (
        <div style={{ margin: '24px 0 32px', color: '#5A6070', fontSize: 11 }}>Signature et cachet</div>
      )}
      {description.structure.signataireNom && texts.nom && (
        <div style={{ fontWeight: 700, color: BLUE }}>{texts.nom}</div>
      )}
    </div>
  );
}

/** One page of the on-screen A4 sheet, drawn at its natural size and scaled by the zoom. */
export function A4Sheet({
  description,
  orientation,
  page,
  pageIndex,
  pageCount,
  zoom,
  sheetRef,
}: A4SheetProps): React.JSX.Element {
  if (description.certificat) {
    return (
      <CertificateSheet
        block={description.certificat}
        orientation={orientation}
        zoom={zoom}
        sheetRef={sheetRef}
      />
    );
  }
  const landscape = orientation === 'landscape';
  const size = sheetSize(orientation);
  const logo = logoImage(description.structure);
  const niveaux = (description.structure.niveaux ?? []).filter((line) => String(line ?? '').trim() !== '');
  const hasTable = description.entetes.length > 0;
  const subtitle =
    description.sousTitre ||
    `Format ${orientationLabel(orientation)} (${landscape ? '297 × 210 mm' : '210 × 297 mm'})` +
      (hasTable ? ` · ${description.entetes.length} colonnes` : '');
  return (
    <div
      ref={sheetRef}
      className="talvek-feuille"
      data-testid="apercu-feuille-a4"
      data-orientation={orientation}
      style={{ width: size.width, minHeight: size.height, transform: `scale(${zoom})` }}
    >
      <div
        style={{
          height: 7,
          margin: '-28px -32px 16px',
          background: `linear-gradient(to right, ${BLUE} 0 74%, #E8A808 74% 100%)`,
        }}
      />
      <div
        style={{
          display: 'grid',
          gridTemplateColumns: '1fr 116px 1fr',
          gap: 10,
          borderBottom: `2px solid ${BLUE}`,
          paddingBottom: 10,
          alignItems: 'start',
        }}
      >
        <div>
          <div style={{ fontSize: 15.5, fontWeight: 800, color: BLUE }}>
            {description.structure.nomOrganisme}
          </div>
          {niveaux.map((line, i) => (
            <div key={i} style={{ fontSize: 11.5, color: '#475569' }}>
              {line}
            </div>
          ))}
        </div>
        <div style={{ textAlign: 'center' }}>
          {logo && <img src={logo} alt="" style={{ maxWidth: 110, maxHeight: 50, objectFit: 'contain' }} />}
        </div>
        <div style={{ textAlign: 'right', fontSize: 11.5, color: '#334155' }}>
          {[...headerRightLines(description), `Format : ${formatLabel(orientation)}`].map((line, i) => (
            <div key={i}>{line}</div>
          ))}
        </div>
      </div>
      <div
        style={{
          textAlign: 'center',
          textTransform: 'uppercase',
          color: BLUE,
          fontWeight: 800,
          fontSize: landscape ? 16 : 15.5,
          marginTop: 16,
        }}
      >
        {description.titre}
      </div>
      <div style={{ textAlign: 'center', fontSize: 11, color: '#526072', margin: '4px 0 14px' }}>
        {subtitle}
      </div>
      {(description.pairesFiche?.length ?? 0) > 0 && (
        <Pairs description={description} columns={landscape ? 3 : 2} />
      )}
      {hasTable && <Table description={description} page={page} landscape={landscape} />}
      {(description.sections ?? []).map((section, i) => {
        const framed = section.encadre === 'simple' || section.encadre === 'juridique';
        return (
          <div
            key={i}
            style={
              framed
                ? {
                    borderRadius: 8,
                    padding: '10px 12px',
                    marginBottom: 10,
                    border: `1px solid ${section.encadre === 'juridique' ? '#E8A808' : '#CBD5E1'}`,
                    background: section.encadre === 'juridique' ? '#FFFBEB' : '#F8FAFC',
                  }
                : { marginBottom: 10 }
            }
          >
            <div style={{ fontSize: 13, fontWeight: 700, color: BLUE, marginBottom: 4 }}>{section.titre}</div>
            {(section.paragraphes ?? []).map((p, j) => (
              <p key={j} style={{ fontSize: 12.5, margin: '0 0 4px' }}>
                {p}
              </p>
            ))}
            {section.points && section.points.length > 0 && (
              <ul style={{ fontSize: 12.5, margin: '2px 0 4px', paddingLeft: 18 }}>
                {section.points.map((p, j) => (
                  <li key={j}>{p}</li>
                ))}
              </ul>
            )}
          </div>
        );
      })}
      {page.derniere && description.signable && <Signature description={description} />}
      <div
        style={{
          marginTop: 'auto',
          paddingTop: 6,
          borderTop: '1px solid #CBD5E1',
          display: 'flex',
          justifyContent: 'space-between',
          fontSize: 10.5,
          color: '#5A6070',
        }}
      >
        <span>{description.structure.nomOrganisme}</span>
        <strong data-testid="apercu-pied-page">{`${formatLabel(orientation)} · Page ${pageIndex + 1} sur ${pageCount}`}</strong>
      </div>
    </div>
  );
}
