import type React from 'react';
import { useState } from 'react';
import { DocumentViewer } from '../documents/DocumentViewer';
import { generatePdf } from '../documents/pdfWriter';
import type { Orientation } from '../documents/orientationPrefs';
import type { OpenDocument } from '../documents/documentRequests';

interface ViewerLayerProps {
  document: OpenDocument;
  onClose: () => void;
}

/** The A4 viewer over the frame for one opened document; its status line shows each action's outcome. */
export function ViewerLayer({ document, onClose }: ViewerLayerProps): React.JSX.Element {
  const [orientation, setOrientation] = useState<Orientation>(document.orientation);
  const [status, setStatus] = useState('');
  const description = document.describe(orientation);
  const share = document.share;
  return (
    <DocumentViewer
      description={description}
      buildPdf={() => generatePdf(document.describe(orientation))}
      shareFileName={document.shareName(orientation)}
      operationStatus={status}
      onChangeOrientation={(next) => {
        setOrientation(next);
        document.remember?.(next);
      }}
      onPrint={() => setStatus(document.print(description))}
      onSavePdf={async () => setStatus(await document.save(description, false))}
      onOpenExternally={async () => setStatus(await document.save(description, true))}
      {...(share ? { onShare: async () => setStatus(await share()) } : {})}
      onClose={onClose}
    />
  );
}
