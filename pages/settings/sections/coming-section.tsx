// Sections whose controls are not built yet say so, and offer nothing that pretends to work.
export function ComingSection({ what }: { what: string }) {
  return <p className="coming">{what} arrive in a later version of Pimblet.</p>;
}
