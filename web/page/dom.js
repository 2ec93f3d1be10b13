// The page's elements by id, and files handed to the musician as downloads.

/** @param {string} id */
export const page = (id) => /** @type {any} */ (document.getElementById(id));

/** A download of `url` named `name`. */
export function saveFile(url, name) {
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  link.click();
}

export function saveBlob(blob, name) {
  const url = URL.createObjectURL(blob);
  saveFile(url, name);
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}
