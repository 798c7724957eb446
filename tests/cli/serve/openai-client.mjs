// The official OpenAI client for Node against `parlune-cli serve`: one case
// per invocation, named by the first argument; exits 0 when it holds and
// prints why not otherwise. The set-up installs `openai` beside this script's
// working folder (NODE_PATH names it).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { createRequire } from 'node:module';

const require = createRequire(process.env.OPENAI_MODULE_DIR + '/');
const { default: OpenAI } = require('openai');

const [caseName, baseURL, apiKey, audio] = process.argv.slice(2);
const client = new OpenAI({ baseURL, apiKey, maxRetries: 0, timeout: 60_000 });
const file = () => fs.createReadStream(audio);

async function expectStatus(status, param, call) {
    await assert.rejects(call, (error) => {
        assert.equal(error.status, status, `status of: ${error.message}`);
        assert.equal(typeof error.error?.message, 'string', 'an error message in the error shape');
        if (param !== undefined) assert.equal(error.error.param, param);
        return true;
    });
}

const cases = {
    async formats() {
        const json = await client.audio.transcriptions.create({ file: file(), model: 'whisper-1' });
        assert.equal(typeof json.text, 'string');
        assert.ok(json.text.length > 0, 'some text');
        const text = await client.audio.transcriptions.create({ file: file(), model: 'whisper-1', response_format: 'text' });
        assert.equal(typeof text, 'string');
        assert.equal(text.trim(), json.text);
        const srt = await client.audio.transcriptions.create({ file: file(), model: 'whisper-1', response_format: 'srt' });
        assert.match(srt, /^1\r?\n\d\d:\d\d:\d\d,\d\d\d --> \d\d:\d\d:\d\d,\d\d\d/);
        const vtt = await client.audio.transcriptions.create({ file: file(), model: 'whisper-1', response_format: 'vtt' });
        assert.match(vtt, /^WEBVTT/);
        assert.match(vtt, /\d\d:\d\d\.\d\d\d --> /);
        const verbose = await client.audio.transcriptions.create({
            file: file(), model: 'whisper-1', response_format: 'verbose_json',
            timestamp_granularities: ['word', 'segment'], language: 'en', temperature: 0.2, prompt: 'Parlune',
        });
        assert.equal(verbose.task, 'transcribe');
        assert.equal(verbose.language, 'english');
        assert.ok(verbose.duration > 2.9 && verbose.duration < 3.1, `duration ${verbose.duration}`);
        assert.ok(verbose.segments.length > 0);
        for (const segment of verbose.segments) assert.ok(segment.end >= segment.start);
        assert.ok(verbose.words.length > 0, 'words with word granularity');
        for (const word of verbose.words) assert.ok(word.word.length > 0 && word.end >= word.start);
        const segmentsOnly = await client.audio.transcriptions.create({ file: file(), model: 'whisper-1', response_format: 'verbose_json' });
        assert.equal(segmentsOnly.words, undefined, 'no words unless asked');
    },
    async translation() {
        const result = await client.audio.translations.create({ file: file(), model: 'whisper-1', response_format: 'verbose_json' });
        assert.equal(result.task, 'translate');
        assert.equal(typeof result.text, 'string');
    },
    async models() {
        const list = await client.models.list();
        assert.deepEqual(list.data.map((model) => model.id), ['ggml-small-random.bin']);
    },
    async streamedUpload() {
        // A file of many megabytes, read from disk as it is sent.
        const result = await client.audio.transcriptions.create({ file: file(), model: 'whisper-1', response_format: 'verbose_json' });
        assert.ok(result.duration > 100, `duration ${result.duration}`);
    },
    async badField() {
        await expectStatus(400, 'response_format', () => client.audio.transcriptions.create({ file: file(), model: 'whisper-1', response_format: 'docx' }));
        await expectStatus(400, 'language', () => client.audio.transcriptions.create({ file: file(), model: 'whisper-1', language: 'klingon' }));
        await expectStatus(400, 'temperature', () => client.audio.transcriptions.create({ file: file(), model: 'whisper-1', temperature: 7 }));
    },
    async badToken() {
        await expectStatus(401, undefined, () => client.audio.transcriptions.create({ file: file(), model: 'whisper-1' }));
        await expectStatus(401, undefined, () => client.models.list());
    },
    async tooLarge() {
        await expectStatus(413, undefined, () => client.audio.transcriptions.create({ file: file(), model: 'whisper-1' }));
    },
    async unreadable() {
        await expectStatus(415, 'file', () => client.audio.transcriptions.create({ file: file(), model: 'whisper-1' }));
    },
    async queueFull() {
        await expectStatus(429, undefined, () => client.audio.transcriptions.create({ file: file(), model: 'whisper-1' }));
    },
    async notLoaded() {
        await expectStatus(503, undefined, () => client.audio.transcriptions.create({ file: file(), model: 'whisper-1' }));
    },
};

try {
    await cases[caseName]();
} catch (error) {
    console.error(`${caseName}: ${error.stack ?? error}`);
    process.exit(1);
}
