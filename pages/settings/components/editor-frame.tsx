// The frame both item editors share: heading with its status line and switch, the rows,
// and the action bar with Delete, Move, Cancel and Save.
import type { ReactNode } from "react";
import { Button } from "./controls";

export interface EditorFrameProps {
  heading: string;
  status: string;
  enableSwitch: ReactNode;
  dirty: boolean;
  isNew: boolean;
  saving: boolean;
  saveEnabled: boolean;
  saveLabel: string;
  failure?: string;
  onSave: () => void;
  onCancel: () => void;
  onDelete?: () => void;
  onMove?: (delta: -1 | 1) => void;
  canMoveUp?: boolean;
  canMoveDown?: boolean;
  children: ReactNode;
}

export function EditorFrame(props: EditorFrameProps) {
  const { heading, dirty, isNew, saving } = props;
  return (
    <article className={dirty ? "editor editor-dirty" : "editor"} aria-label={heading}>
      <header className="editor-head">
        <div className="editor-titles">
          <h3 className="editor-title">{heading}</h3>
          <span className="editor-status">{props.status}</span>
        </div>
        {props.onMove && (
          <span className="move-buttons">
            <Button
              label={`Move ${heading} up`}
              disabled={!props.canMoveUp}
              onClick={() => props.onMove?.(-1)}
            >
              ↑
            </Button>
            <Button
              label={`Move ${heading} down`}
              disabled={!props.canMoveDown}
              onClick={() => props.onMove?.(1)}
            >
              ↓
            </Button>
          </span>
        )}
        {props.enableSwitch}
      </header>
      <div className="editor-body">{props.children}</div>
      {props.failure && (
        <p className="editor-failure" role="alert">
          {props.failure}
        </p>
      )}
      <footer className="editor-actions">
        <span>
          {props.onDelete && (
            <Button tone="danger" onClick={props.onDelete}>
              Delete
            </Button>
          )}
        </span>
        <span className="button-group">
          {(isNew || dirty) && <Button onClick={props.onCancel}>Cancel</Button>}
          <Button tone="primary" disabled={!props.saveEnabled} onClick={props.onSave}>
            {saving ? "Saving…" : props.saveLabel}
          </Button>
        </span>
      </footer>
    </article>
  );
}
