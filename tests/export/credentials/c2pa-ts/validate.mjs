// Reads one JPEG or PNG file with an independent C2PA implementation and prints, as one JSON line, whether a
// manifest store was found, whether the active manifest validates, and every status code with its success.
import * as fs from 'node:fs/promises';
import { JPEG, PNG } from '@trustnxt/c2pa-ts/asset';
import { SuperBox } from '@trustnxt/c2pa-ts/jumbf';
import { ManifestStore, ValidationResult } from '@trustnxt/c2pa-ts/manifest';

const buffer = await fs.readFile(process.argv[2]);
let asset;
if (JPEG.canRead(buffer)) asset = new JPEG(buffer);
else if (PNG.canRead(buffer)) asset = new PNG(buffer);
else {
    console.log(JSON.stringify({ error: 'unknown format' }));
    process.exit(0);
}
const jumbf = asset.getManifestJUMBF();
if (!jumbf) {
    console.log(JSON.stringify({ found: false }));
    process.exit(0);
}
let result;
let manifestLabel;
try {
    const store = ManifestStore.read(SuperBox.fromBuffer(jumbf));
    manifestLabel = store.getActiveManifest()?.label;
    result = await store.validate(asset);
} catch (e) {
    result = ValidationResult.fromError(e);
}
console.log(JSON.stringify({
    found: true,
    label: manifestLabel,
    isValid: result.isValid,
    entries: result.statusEntries.map((e) => ({ code: e.code, success: e.success, explanation: e.explanation })),
}));
