/**
 * Build step that places the Roboto faces of the PDF documents beside the interface, under
 * fonts/, taken from the distribution's font package at build time (the files are not kept in
 * the repository). The development server serves them from the same place.
 */
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Plugin } from 'vite';
import { ROBOTO_FACES } from './robotoFaces.ts';

export const ROBOTO_DIRECTORY = '/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF';

const FILES: readonly string[] = Object.values(ROBOTO_FACES);

/** Vite plugin emitting fonts/Roboto-*.ttf into the build. */
export function robotoFonts(directory: string = ROBOTO_DIRECTORY): Plugin {
  return {
    name: 'talvek-roboto-fonts',
    configureServer(server) {
      server.middlewares.use((request, response, next) => {
        const match = /\/fonts\/(Roboto-[A-Za-z]+\.ttf)$/.exec((request.url ?? '').split('?')[0] ?? '');
        const file = match?.[1];
        if (!file || !FILES.includes(file) || !existsSync(join(directory, file))) return next();
        response.setHeader('content-type', 'font/ttf');
        response.end(readFileSync(join(directory, file)));
      });
    },
    generateBundle() {
      for (const file of FILES) {
        const path = join(directory, file);
        if (!existsSync(path)) {
          this.error(`Police ${file} introuvable dans ${directory} (paquet fonts-roboto-unhinted).`);
        }
        this.emitFile({ type: 'asset', fileName: `fonts/${file}`, source: readFileSync(path) });
      }
    },
  };
}
