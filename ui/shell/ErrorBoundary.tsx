import React from 'react';

interface Props {
  children: React.ReactNode;
  /** Takes the person back to a screen that works (the dashboard). */
  onHome: () => void;
  /** Any change of this value (the screen shown) clears a caught fault. */
  resetKey?: string;
}

interface State {
  failed: boolean;
  resetKey?: string;
}

/**
 * Catches a rendering fault below it and shows a sentence with a way back instead of an empty
 * window. Stored data is not touched by a rendering fault, so going back is always safe.
 */
export class ErrorBoundary extends React.Component<Props, State> {
  override state: State = { failed: false, resetKey: this.props.resetKey };

  static getDerivedStateFromError(): Partial<State> {
    return { failed: true };
  }

  static getDerivedStateFromProps(props: Props, state: State): Partial<State> | null {
    return props.resetKey !== state.resetKey ? { failed: false, resetKey: props.resetKey } : null;
  }

  override componentDidCatch(error: unknown): void {
    console.error("Erreur d'affichage :", error);
  }

  override render(): React.ReactNode {
    if (!this.state.failed) return this.props.children;
    return (
      <div className="talvek-carte talvek-erreur-affichage" role="alert" data-testid="erreur-affichage">
        <h2>Cet écran n&apos;a pas pu s&apos;afficher</h2>
        <p>
          Une erreur inattendue a interrompu l&apos;affichage. Vos fiches enregistrées ne sont pas touchées.
          Revenez au tableau de bord ; si l&apos;erreur revient, rechargez l&apos;application.
        </p>
        <div className="talvek-actions">
          <button
            type="button"
            className="talvek-bouton talvek-primaire"
            onClick={() => {
              this.setState({ failed: false });
              this.props.onHome();
            }}
          >
            Revenir au tableau de bord
          </button>
          <button type="button" className="talvek-bouton" onClick={() => window.location.reload()}>
            Recharger l&apos;application
          </button>
        </div>
      </div>
    );
  }
}
