// The two-click delete: the first click arms the button, a second click on the
// armed button deletes, and losing focus disarms it. Its tooltip is the page's
// own, so none stays beside the armed label after the first click.
import type { MouseEvent } from "react";
import { usePressedTitle } from "../common/pressedTitle";
import { TrashIcon } from "./icons";
import "./deleteButton.css";

export interface DeleteButtonProps {
  armed: boolean;
  onArm: () => void;
  onDisarm: () => void;
  onConfirm: () => void;
  title: string;
  disabled?: boolean;
}

export function DeleteButton({ armed, onArm, onDisarm, onConfirm, title, disabled = false }: DeleteButtonProps) {
  const tooltip = usePressedTitle(title, armed);
  const onClick = (e: MouseEvent) => {
    e.stopPropagation();
    if (armed) onConfirm();
    else onArm();
  };
  return (
    <button
      type="button"
      className={"btn ghost delete-btn" + (armed ? " danger" : "")}
      {...tooltip}
      aria-label={armed ? "삭제 확인" : title}
      disabled={disabled}
      onClick={onClick}
      onBlur={onDisarm}
    >
      {armed ? "삭제 확인" : <TrashIcon />}
    </button>
  );
}
