import type React from 'react';
import { certificateTitle, issuerBlock, sheetBody, type CertificateBlock } from './certificate';
import { formatLabel } from './documentDescription';
import { orientationLabel, type Orientation } from './orientationPrefs';
import { sheetSize } from './viewerLayout';

interface CertificateSheetProps {
  block: CertificateBlock;
  orientation: Orientation;
  zoom: number;
  sheetRef?: React.Ref<HTMLDivElement>;
}

const BLUE = '#1D3F91';
const GOLD = '#E8A808';

/** The on-screen A4 sheet of a certificate or diploma: one page, in the certificate's own layout. */
export function CertificateSheet({
  block,
  orientation,
  zoom,
  sheetRef,
}: CertificateSheetProps): React.JSX.Element {
  const size = sheetSize(orientation);
  const landscape = orientation === 'landscape';
  const issuer = issuerBlock(block);
  return (
    <div
      ref={sheetRef}
      className="talvek-feuille"
      data-testid="apercu-feuille-a4"
      data-certificat={block.genre}
      data-orientation={orientation}
      style={{ width: size.width, minHeight: size.height, transform: `scale(${zoom})` }}
    >
      <div
        style={{
          height: 8,
          margin: '-28px -32px 16px',
          background: `linear-gradient(to right, ${BLUE} 0 74%, ${GOLD} 74% 100%)`,
        }}
      />
      <div
        style={{
          display: 'grid',
          gridTemplateColumns: '1fr 150px 1fr',
          gap: 10,
          alignItems: 'start',
          paddingBottom: 10,
          borderBottom: `2px solid ${BLUE}`,
          boxShadow: `0 4px 0 -2px ${GOLD}`,
        }}
      >
        <div>
          <div style={{ fontSize: 20, fontWeight: 800, color: BLUE }}>{issuer.nom}</div>
          <div style={{ fontSize: 11.5, fontStyle: 'italic', color: '#475569' }}>{issuer.slogan}</div>
          <div style={{ fontSize: 11.5, color: '#334155' }}>{issuer.contact}</div>
        </div>
        <div style={{ textAlign: 'center' }}>
          {issuer.logo && (
            <img src={issuer.logo} alt="" style={{ maxWidth: 140, maxHeight: 70, objectFit: 'contain' }} />
          )}
        </div>
        <div style={{ textAlign: 'right', fontSize: 11.5, color: '#334155' }}>
          <div style={{ fontWeight: 700, color: '#111318' }}>Réf. : {block.reference}</div>
          <div>Réussite : {block.dateReussite}</div>
          <div>Délivré le : {block.dateDelivrance}</div>
        </div>
      </div>
      <div
        style={{
          textAlign: 'center',
          color: BLUE,
          fontWeight: 800,
          fontSize: landscape ? 22 : 21,
          marginTop: landscape ? 18 : 34,
        }}
      >
        {certificateTitle(block)}
      </div>
      <div style={{ textAlign: 'center', fontSize: 11, color: '#526072', margin: '4px 0 18px' }}>
        {`Format ${orientationLabel(orientation)} (${landscape ? '297 × 210 mm' : '210 × 297 mm'})`}
      </div>
      <div style={{ textAlign: 'center', fontSize: 14, color: '#5A6070' }}>Décerné à</div>
      <div
        data-testid="certificat-apprenant"
        style={{ textAlign: 'center', fontSize: 28, fontWeight: 800, margin: '2px 0 16px' }}
      >
        {block.apprenant}
      </div>
      <p
        data-testid="certificat-corps"
        style={{ maxWidth: 620, margin: '0 auto 24px', textAlign: 'center', fontSize: 15, lineHeight: 1.55 }}
      >
        {sheetBody(block)}
      </p>
      <div
        style={{
          width: 300,
          marginLeft: 'auto',
          padding: '10px 12px',
          border: '1px solid #CBD5E1',
          borderRadius: 8,
          textAlign: 'center',
        }}
      >
        <div style={{ fontSize: 12, color: '#475569' }}>{issuer.lieuDate}</div>
        <div style={{ fontSize: 11.5, fontWeight: 700, color: BLUE, marginTop: 4 }}>{issuer.pour}</div>
        <div style={{ fontSize: 14, fontWeight: 700 }}>{issuer.signataireTitre}</div>
        <div
          style={{
            display: 'flex',
            justifyContent: 'center',
            alignItems: 'center',
            gap: 10,
            margin: '6px 0',
          }}
        >
          {issuer.signature && (
            <img src={issuer.signature} alt="" style={{ height: 68, maxWidth: 140, objectFit: 'contain' }} />
          )}
          {issuer.cachet && (
            <img src={issuer.cachet} alt="" style={{ width: 82, height: 82, objectFit: 'contain' }} />
          )}
        </div>
        <div style={{ height: 1.5, background: GOLD, margin: '4px 16px 6px' }} />
        <div style={{ fontWeight: 800, color: BLUE }}>{issuer.signataireNom}</div>
      </div>
      <div
        style={{
          marginTop: 'auto',
          paddingTop: 6,
          borderTop: '1px solid #CBD5E1',
          display: 'flex',
          justifyContent: 'space-between',
          gap: 12,
          fontSize: 10.5,
          color: '#5A6070',
        }}
      >
        <span>{[issuer.nom, issuer.slogan].filter((t) => t).join(' · ')}</span>
        <strong data-testid="apercu-pied-page">{`${formatLabel(orientation)} · Page 1 sur 1`}</strong>
      </div>
    </div>
  );
}
