import type React from 'react';
import { useMemo } from 'react';
import type { Invitation } from '../core/invitations';
import { qrImage } from '../documents/qrCode';
import { Icon } from '../kit/icons/Icon';

/** Pixel size the QR image is made at; it is shown a little smaller, on white. */
const QR_PIXELS = 200;

interface InvitationBlockProps {
  invitation: Invitation;
  message: string;
  onCopyLink: () => void;
  onCopyMessage: () => void;
  onWhatsapp: () => void;
  /** Given while local sharing is off on the main device: the link waits for it. */
  sharingOff?: { onStart: () => void; starting: boolean };
}

/** The invitation just made: its code, its exact link, the message to send and its QR code. */
export function InvitationBlock({
  invitation,
  message,
  onCopyLink,
  onCopyMessage,
  onWhatsapp,
  sharingOff,
}: InvitationBlockProps): React.JSX.Element {
  const link = invitation.lien_local;
  // Made once per link, not at every redraw of the screen.
  const qr = useMemo(() => qrImage(link, QR_PIXELS), [link]);
  return (
    <div className="talvek-carte talvek-invitation" data-testid="bloc-invitation">
      <div className="talvek-invitation-texte">
        <p className="talvek-invitation-code">
          <span>Code d&apos;invitation 15 minutes :</span>
          <strong data-testid="code-invitation-genere">{invitation.code}</strong>
        </p>
        <p className="talvek-invitation-lien">
          <span>Lien exact :</span>
          <code data-testid="lien-invitation-genere">{link}</code>
        </p>
        {sharingOff && (
          <div className="talvek-invitation-partage" data-testid="avis-partage-invitation">
            <p>Ce lien fonctionnera dès que le partage Wi-Fi local sera activé.</p>
            <button
              type="button"
              className="talvek-bouton talvek-primaire"
              disabled={sharingOff.starting}
              data-testid="btn-activer-partage-invitation"
              onClick={sharingOff.onStart}
            >
              <Icon name="equipe" size={18} />
              Activer le partage Wi-Fi local
            </button>
          </div>
        )}
        <pre className="talvek-invitation-message" data-testid="message-invitation-genere">
          {message}
        </pre>
        <div className="talvek-actions">
          <button
            type="button"
            className="talvek-bouton"
            data-testid="btn-copier-lien-invitation"
            onClick={onCopyLink}
          >
            <Icon name="copier" size={18} />
            Copier le lien
          </button>
          <button
            type="button"
            className="talvek-bouton"
            data-testid="btn-copier-invitation"
            onClick={onCopyMessage}
          >
            <Icon name="copier" size={18} />
            Copier l&apos;invitation
          </button>
          <button
            type="button"
            className="talvek-bouton talvek-primaire"
            data-testid="btn-whatsapp-invitation"
            onClick={onWhatsapp}
          >
            Envoyer sur WhatsApp
          </button>
        </div>
      </div>
      <figure className="talvek-qr">
        {qr.ok ? (
          <img
            data-testid="qr-invitation-wifi"
            src={qr.dataUrl}
            width={176}
            height={176}
            alt={`QR Code invitation ${invitation.code}`}
          />
        ) : (
          <p className="talvek-error" role="alert" data-testid="qr-invitation-refus">
            {qr.message}
          </p>
        )}
        <figcaption>Scanner pour rejoindre</figcaption>
      </figure>
    </div>
  );
}
