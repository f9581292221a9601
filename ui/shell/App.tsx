export function App() {
  return <div className="window">lintaVARNO</div>;
}
