// Every text of every SVG picture in the page, measured where the browser laid it out: a text
// cut by its picture's edge or by the box it belongs to (the first rect of its g.boxed), or
// overlapping another text, is a problem. Answers the problems and the smallest text's size in
// CSS pixels as the page shows it.
const problems = [];
let smallest = Infinity;
const slack = 0.5;
function overlap(a, b) {
  const across = Math.min(a.x + a.width, b.x + b.width) - Math.max(a.x, b.x);
  const down = Math.min(a.y + a.height, b.y + b.height) - Math.max(a.y, b.y);
  // Text boxes include the font's line gap; glyphs collide only when the boxes overlap more.
  return across > 1 && down > 2.5;
}
function named(text) { return JSON.stringify(text.textContent.slice(0, 60)); }
document.querySelectorAll("svg").forEach((svg, picture) => {
  if (svg.parentElement && svg.parentElement.closest("svg")) return;
  const view = svg.viewBox.baseVal;
  const scale = svg.getBoundingClientRect().width / view.width;
  const texts = Array.from(svg.querySelectorAll("text")).filter(t => t.textContent.length > 0);
  const boxes = texts.map(t => t.getBBox());
  texts.forEach((text, i) => {
    const box = boxes[i];
    const size = parseFloat(getComputedStyle(text).fontSize) * scale;
    smallest = Math.min(smallest, size);
    if (box.x < view.x - slack || box.x + box.width > view.x + view.width + slack ||
        box.y < view.y - slack || box.y + box.height > view.y + view.height + slack)
      problems.push(`picture ${picture}: ${named(text)} reaches past the picture's edge`);
    const group = text.closest("g.boxed");
    const frame = group && group.querySelector("rect");
    if (frame) {
      const f = frame.getBBox();
      if (box.x < f.x - slack || box.x + box.width > f.x + f.width + slack ||
          box.y < f.y - 3 || box.y + box.height > f.y + f.height + 3)
        problems.push(`picture ${picture}: ${named(text)} is cut by its box`);
    }
  });
  const order = boxes.map((b, i) => i).sort((a, b) => boxes[a].x - boxes[b].x);
  for (let n = 0; n < order.length; n++) {
    const a = boxes[order[n]];
    for (let m = n + 1; m < order.length && boxes[order[m]].x < a.x + a.width; m++)
      if (overlap(a, boxes[order[m]]))
        problems.push(`picture ${picture}: ${named(texts[order[n]])} overlaps ` +
                      named(texts[order[m]]));
  }
});
return [problems, smallest];
