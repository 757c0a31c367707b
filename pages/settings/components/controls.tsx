// The small controls every section is built from: a row, a switch, a choice, a button
// with a tone, a text field with its message, and a section card.
import { useId, type ReactNode } from "react";

export function SectionCard({ title, children }: { title: string; children: ReactNode }) {
  const id = useId();
  return (
    <section className="card" aria-labelledby={id}>
      <h2 id={id} className="card-title">
        {title}
      </h2>
      {children}
    </section>
  );
}

export interface RowProps {
  label: string;
  hint?: string;
  /** The control's id, so the label names it. */
  htmlFor?: string;
  /** Puts the control under the text instead of beside it. */
  stacked?: boolean;
  problem?: string;
  note?: string;
  children: ReactNode;
}

export function Row({ label, hint, htmlFor, stacked, problem, note, children }: RowProps) {
  return (
    <div className={stacked ? "row row-stacked" : "row"}>
      <div className="row-text">
        {htmlFor ? (
          <label className="row-label" htmlFor={htmlFor}>
            {label}
          </label>
        ) : (
          <span className="row-label">{label}</span>
        )}
        {hint && <span className="row-hint">{hint}</span>}
      </div>
      <div className="row-control">
        {children}
        {problem && (
          <span className="field-problem" role="alert">
            {problem}
          </span>
        )}
        {!problem && note && <span className="field-note">{note}</span>}
      </div>
    </div>
  );
}

export function Toggle({
  checked,
  label,
  onChange,
  id,
  disabled,
}: {
  checked: boolean;
  label: string;
  onChange: (checked: boolean) => void;
  id?: string;
  disabled?: boolean;
}) {
  return (
    <span className="toggle">
      <input
        id={id}
        type="checkbox"
        role="switch"
        aria-label={label}
        checked={checked}
        disabled={disabled}
        onChange={(e) => onChange(e.currentTarget.checked)}
      />
      <span className="toggle-track" aria-hidden="true">
        <span className="toggle-thumb" />
      </span>
    </span>
  );
}

export interface ChoiceOption<V extends string> {
  readonly value: V;
  readonly label: string;
  readonly disabled?: boolean;
}

export function Choice<V extends string>({
  value,
  options,
  onChange,
  id,
  label,
  disabled,
}: {
  value: V;
  options: readonly ChoiceOption<V>[];
  onChange: (value: V) => void;
  id?: string;
  label?: string;
  disabled?: boolean;
}) {
  return (
    <select
      id={id}
      className="choice"
      aria-label={label}
      disabled={disabled}
      value={value}
      onChange={(e) => onChange(e.currentTarget.value as V)}
    >
      {options.map((o) => (
        <option key={o.value} value={o.value} disabled={o.disabled}>
          {o.label}
        </option>
      ))}
    </select>
  );
}

export type Tone = "normal" | "primary" | "danger";

export function Button({
  tone = "normal",
  disabled,
  onClick,
  children,
  label,
}: {
  tone?: Tone;
  disabled?: boolean;
  onClick: () => void;
  children: ReactNode;
  label?: string;
}) {
  return (
    <button
      type="button"
      className={`button button-${tone}`}
      disabled={disabled}
      onClick={onClick}
      aria-label={label}
    >
      {children}
    </button>
  );
}

export function TextField({
  value,
  label,
  onChange,
  placeholder,
  problem,
  multiline,
}: {
  value: string;
  label: string;
  onChange: (text: string) => void;
  placeholder?: string;
  problem?: string;
  multiline?: boolean;
}) {
  const errorId = useId();
  const common = {
    className: problem ? "text-field text-field-invalid" : "text-field",
    "aria-label": label,
    "aria-invalid": problem ? true : undefined,
    "aria-describedby": problem ? errorId : undefined,
    value,
    placeholder,
  };
  return (
    <span className="text-field-wrap">
      {multiline ? (
        <textarea {...common} rows={2} onChange={(e) => onChange(e.currentTarget.value)} />
      ) : (
        <input {...common} type="text" onChange={(e) => onChange(e.currentTarget.value)} />
      )}
      {problem && (
        <span id={errorId} className="field-problem" role="alert">
          {problem}
        </span>
      )}
    </span>
  );
}
