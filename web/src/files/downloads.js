// Files the page hands to the user, and their names.
export function download(data, name, type) {
  const blob = data instanceof Blob ? data : new Blob([data], { type });
  const url = URL.createObjectURL(blob);
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

export function baseName(scoreName) {
  return scoreName.replace(/\.[^.]*$/, '') || 'score';
}

// The module's extension follows the score's letter case, as melodine's.
export function moduleName(scoreName) {
  const upper = /\.[A-Z0-9]+$/.test(scoreName) && scoreName === scoreName.toUpperCase();
  return `${baseName(scoreName)}${upper ? '.ORK' : '.ork'}`;
}
