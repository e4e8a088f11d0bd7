import { renderToStaticMarkup } from 'react-dom/server';
import { describe, expect, it } from 'vitest';
import { defaultStructure } from '../core/structure';
import { AboutScreen } from './AboutScreen';
import { HelpScreen } from './HelpScreen';

const noop = () => undefined;

function screens(secondary: boolean): string {
  return (
    renderToStaticMarkup(
      <HelpScreen
        structure={defaultStructure()}
        secondary={secondary}
        openDocument={noop}
        onOpenModule={noop}
        onOpenTraining={noop}
        onOpenUpdates={noop}
      />,
    ) + renderToStaticMarkup(<AboutScreen secondary={secondary} onOpenUpdates={noop} />)
  );
}

describe('updates offer on the help and About screens', () => {
  it('is there on the main device and absent from a local network device', () => {
    for (const id of ['aide-ouvrir-mises-a-jour', 'btn-apropos-mises-a-jour']) {
      expect(screens(false)).toContain(`data-testid="${id}"`);
      expect(screens(true)).not.toContain(`data-testid="${id}"`);
    }
  });
});
