import type { AppIdentity } from './types';

/** The application identity: title, purpose, package identifier, version and short code. */
export const APPLICATION: AppIdentity = {
  nom: 'TALVEK Ombrel Pro',
  finalite:
    "Coordinateur d'une ONG de développement communautaire, mettant en œuvre des projets de santé, d'éducation ou de sécurité alimentaire avec des fonds de bailleurs : conventions de financement et indicateurs cibles, descentes et activités de terrain dans les villages, registre d'émargement des ménages et groupements bénéficiaires, suivi des animateurs et relais communautaires, ainsi que reddition budgétaire et pièces justificatives exigées par les bailleurs.",
  identifiantPaquet: 'com.talvek.ombrel',
  version: '2.1.0',
  codeCourt: 'ONG',
};
