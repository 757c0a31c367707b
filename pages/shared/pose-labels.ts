// The names people see for the poses of the pose catalogue.
import type { PoseId } from "./poses";

export const POSE_LABELS: Readonly<Record<PoseId, string>> = {
  sit: "Sit",
  stretch: "Stretch",
  yawn: "Yawn",
  laugh: "Laugh",
  cry: "Cry",
  angry: "Angry",
  shy: "Shy",
  thinking: "Thinking",
  bored: "Bored",
  exercise: "Exercise",
  meditate: "Meditate",
  eat: "Eat",
  coffee: "Coffee",
  reading: "Reading",
  listening: "Listening",
  speaking: "Speaking",
  peek: "Edge Peek",
  climb: "Edge Climb",
  fly: "Fly",
  dizzy: "Dizzy",
  facepalm: "Facepalm",
  panic: "Panic Dash",
  celebrate: "Celebrate",
  wink: "Wink",
};
