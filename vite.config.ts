import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import { robotoFonts } from './ui/documents/fontsPlugin.ts';

// The start page lives in assets/; the build lands in dist/, which the host embeds.
// Asset addresses are absolute: a collaborator's browser may open the page at any depth
// (/rejoindre-equipe/?invite=…, /modules/projets), and both the LAN server and the window's
// app:// scheme serve the build from the root.
export default defineConfig({
  root: 'assets',
  base: '/',
  publicDir: false,
  plugins: [react(), robotoFonts()],
  build: {
    outDir: '../dist',
    emptyOutDir: true,
    target: 'es2022',
    assetsInlineLimit: 0,
    // The PDF writer is one lazily loaded chunk of about 830 kB; nothing else comes near.
    chunkSizeWarningLimit: 900,
  },
});
