import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { HostWindow } from '../e2e/host/hostWindow';
const host = await HostWindow.open(undefined, { binary: resolve('build/talvek-ombrel') });
const run = async <T>(body: string): Promise<T> => {
  const answer = await host.session.executeAsync<{ value?: unknown; error?: string }>(
    `const done = arguments[arguments.length - 1];
     (async () => { ${body} })().then((value) => done({ value }), (e) => done({ error: String(e && e.stack || e) }));`,
    [], 900000);
  if (answer.error) throw new Error(answer.error);
  return answer.value as T;
};
try {
  const helpers = readFileSync('/tmp/probe/helpers.js', 'utf8');
  await run(`return await ${readFileSync('/tmp/probe/fill.js', 'utf8')};`);
  await host.session.navigate('app://localhost/index.html');
  console.log(JSON.stringify(await run(`${helpers}
    const db = await openDb();
    const out = {};
    const time = async (label, names, mode, body) => {
      const t = performance.now();
      const tx = db.transaction(names, mode, mode === 'readwrite' ? { durability: 'strict' } : {});
      const v = await body(tx);
      await done(tx);
      out[label] = (out[label] || []).concat(Math.round(performance.now() - t));
      return v;
    };
    const req = (r) => new Promise((res, rej) => { r.onsuccess = () => res(r.result); r.onerror = () => rej(r.error); });
    for (let i = 0; i < 3; i++) {
      await time('tail', ['journal'], 'readonly', async (tx) => (await req(tx.objectStore('journal').index('ordre_chaine').openCursor(null, 'prev')))?.value);
      await time('metaGet', ['meta'], 'readonly', (tx) => req(tx.objectStore('meta').get('tombstones_sync')));
      await time('recordGet', ['projets_conventions_ong'], 'readonly', (tx) => req(tx.objectStore('projets_conventions_ong').get('module1-5')));
      const rec = await time('recordGet2', ['projets_conventions_ong'], 'readonly', (tx) => req(tx.objectStore('projets_conventions_ong').get('module1-6')));
      await time('putStrict', ['projets_conventions_ong'], 'readwrite', (tx) => req(tx.objectStore('projets_conventions_ong').put({ ...rec, version_enregistrement: 2 + i })));
      await time('putJournal', ['journal'], 'readwrite', (tx) => req(tx.objectStore('journal').put({ id: 'probe-' + i, horodatage: 'x', action: 'A', cible: 'c', ordre_chaine: 1e9 + i })));
      await time('putMeta', ['meta'], 'readwrite', (tx) => req(tx.objectStore('meta').put({ cle: 'probe', valeur: i })));
      await time('all3', ['projets_conventions_ong', 'journal', 'meta'], 'readwrite', async (tx) => {
        const tail = (await req(tx.objectStore('journal').index('ordre_chaine').openCursor(null, 'prev')))?.value;
        await req(tx.objectStore('meta').get('tombstones_sync'));
        await req(tx.objectStore('projets_conventions_ong').get('module1-6'));
        tx.objectStore('projets_conventions_ong').put({ ...rec, version_enregistrement: 9 + i });
        tx.objectStore('journal').put({ id: 'probe2-' + i, horodatage: 'x', action: 'A', cible: 'c', ordre_chaine: 2e9 + i });
        await req(tx.objectStore('meta').get('compteurs_fiches'));
        await req(tx.objectStore('meta').put({ cle: 'probe', valeur: i }));
      });
    }
    return out;`)));
} finally {
  await host.close();
}
