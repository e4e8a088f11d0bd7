// Marks when the interface's first script runs; the start-up bench reads it.
performance.mark('talvek-premier-script');

import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import '../assets/styles/tokens.css';
import '../assets/styles/frame.css';
import '../assets/styles/screens.css';
import { App } from './shell/App';

const root = document.getElementById('root');
if (root) {
  createRoot(root).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}
