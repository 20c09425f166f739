// The line above the editor: errors, warnings, notes and the module's size;
// and the controls that need a module.
import { $ } from '../session.js';

const NEED_MODULE = ['play', 'play-bar', 'download-ork', 'download-wav', 'download-mid'];

export const statusView = {
  compiled(r) {
    const errors = r.diagnostics.filter((d) => d.severity === 'error').length;
    const warnings = r.diagnostics.length - errors;
    const parts = [];
    parts.push(errors ? `${errors} error${errors > 1 ? 's' : ''}` : 'no errors');
    if (warnings) parts.push(`${warnings} warning${warnings > 1 ? 's' : ''}`);
    if (r.module) parts.push(`${r.noteCount} notes`, `${r.module.length} bytes`);
    $('status').textContent = parts.join(' · ');
    $('status').className = errors ? 'bad' : warnings ? 'warn' : 'good';
    for (const id of NEED_MODULE) $(id).disabled = !r.module;
    $('roll-pane').classList.toggle('stale', !r.module);
  },
};
