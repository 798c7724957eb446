// Reads a WebVTT file with the webvtt-parser package (an independent reader)
// and prints its cues as JSON lines: the voice of each, its text, and the
// parser's errors first.
const fs = require('fs');
const { WebVTTParser } = require(process.argv[2] + '/node_modules/webvtt-parser');

// With the whole table of entities, as the format asks; the parser's own
// short list misreads even "&lt;".
const entities = require(process.argv[2] + '/node_modules/webvtt-parser/html-entities.json');
const tree = new WebVTTParser(entities).parse(fs.readFileSync(process.argv[3], 'utf8'), 'subtitles');
const textOf = (node) => node.type === 'text' ? node.value : node.children.map(textOf).join('');
console.log(JSON.stringify({ errors: tree.errors.map((e) => e.message) }));
for (const cue of tree.cues) {
    const voices = cue.tree.children.filter((n) => n.type === 'object' && n.name === 'v');
    console.log(JSON.stringify({
        start: cue.startTime,
        voice: voices.length ? voices[0].value : null,
        text: textOf(cue.tree),
    }));
}
