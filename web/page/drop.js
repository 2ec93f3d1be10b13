// A patch file dropped anywhere on the page opens as one chosen with "Open a patch file". A file
// dragged over the page must be taken there: the browser would otherwise leave the page for it.
export function acceptDroppedPatches(open) {
  const carriesFiles = (event) => event.dataTransfer?.types.includes('Files');
  document.addEventListener('dragover', (event) => {
    if (carriesFiles(event)) event.preventDefault();
  });
  document.addEventListener('drop', (event) => {
    if (!carriesFiles(event)) return;
    event.preventDefault();
    open(event.dataTransfer.files[0]);
  });
}
