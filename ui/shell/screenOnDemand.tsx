// Screens that the first screen does not show are loaded when first chosen,
// so the start loads only the frame and the home page. Not `React.lazy`: a
// suspended screen is revealed on a timer, which a paused clock holds back;
// here the arriving module simply renders the screen.
import { useEffect, useState, type ComponentType } from "react";

interface Loaded<P> {
  screen: ComponentType<P> | null;
  error?: unknown;
}

/** A screen whose module `load` fetches on its first render; after a failed load the next mount asks again. */
export function screenOnDemand<P extends object>(load: () => Promise<ComponentType<P>>): ComponentType<P> {
  let loaded: ComponentType<P> | null = null;
  let loading: Promise<ComponentType<P>> | null = null;
  const start = () =>
    (loading ??= load().then(
      (screen) => (loaded = screen),
      (error: unknown) => {
        loading = null;
        throw error;
      },
    ));

  return function OnDemand(props: P) {
    const [state, setState] = useState<Loaded<P>>(() => ({ screen: loaded }));
    useEffect(() => {
      if (state.screen) return;
      let mounted = true;
      start().then(
        (screen) => mounted && setState({ screen }),
        (error: unknown) => mounted && setState({ screen: null, error }),
      );
      return () => {
        mounted = false;
      };
    }, [state.screen]);
    // The page's error boundary shows a failed load like any other failure.
    if (state.error !== undefined) throw state.error;
    const Screen = state.screen;
    return Screen ? <Screen {...props} /> : null;
  };
}
