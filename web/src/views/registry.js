// The page's views (messages, status, roll, and any added later) hear of
// what happens through one list. A view is an object with any of:
//   compiled(result, session)   a compile of the text in the editor is in
//   position(tick, session)     the music is at module tick `tick`
//   stopped(session)            the music stopped
//   opened(session)             another score is in the editor
const views = [];

export function registerView(view) {
  views.push(view);
  return view;
}

// What each view gave back (a promise where it works on), in order.
export function tellViews(event, ...args) {
  return views.map((view) => view[event]?.(...args));
}
