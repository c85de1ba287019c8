// Reads one JPEG or PNG file with an independent C2PA implementation and prints, as one JSON line, whether a
// manifest store was found, the active manifest's label and title, whether it validates, every status code with its success, the
// store's manifests, the active signature's time stamps with the bytes a v1 time stamp covers, and what the
// reader finds of each ingredient's manifest.
import * as fs from 'node:fs/promises';
import { JPEG, PNG } from '@trustnxt/c2pa-ts/asset';
import { CBORBox, SuperBox } from '@trustnxt/c2pa-ts/jumbf';
import { ManifestStore, ValidationResult } from '@trustnxt/c2pa-ts/manifest';

const base64 = (bytes) => Buffer.from(bytes).toString('base64');
const entriesOf = (result) =>
    result.statusEntries.map((e) => ({ code: e.code, success: e.success, explanation: e.explanation }));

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
let store;
let active;
try {
    store = ManifestStore.read(SuperBox.fromBuffer(jumbf));
    active = store.getActiveManifest();
    result = await store.validate(asset);
} catch (e) {
    result = ValidationResult.fromError(e);
}

// The time stamps as the reader found them, and what a v1 time stamp covers by the reader's own construction:
// the COSE countersignature structure of the claim under the signature's protected header.
const signature = active?.signature?.signatureData;
const timeStamps = (signature?.timestampTokens ?? []).map((t) => ({
    version: t.version,
    response: base64(t.response.toSchema().toBER()),
}));
const claimBytes = active?.claim?.getBytes(active.claim);
const counterSignature =
    signature?.rawProtectedBucket && claimBytes
        ? base64(CBORBox.encoder.encode(['CounterSignature', signature.rawProtectedBucket, new Uint8Array(0), claimBytes]))
        : undefined;

// Each ingredient of the active manifest: the link to its manifest checked by the reader (the hashed URI and the
// linked manifest's claim signature), and the validation status the manifest records for it.
const ingredients = [];
for (const assertion of active?.assertions?.assertions ?? []) {
    if (!assertion.label?.startsWith('c2pa.ingredient')) continue;
    const link = assertion.c2pa_manifest ?? assertion.activeManifest;
    const report = {
        label: assertion.label,
        title: assertion.title,
        relationship: assertion.relationship,
        manifest: link?.uri,
        recorded: (assertion.validationStatus ?? []).map((s) => ({ code: s.code, url: s.url, explanation: s.explanation })),
    };
    if (link) {
        report.linkMatches = await active.validateHashedReference(link);
        const linked = active.getComponentByURL(link.uri);
        report.linkedLabel = linked?.label;
        const linkedSignature = linked?.signature?.signatureData;
        if (linkedSignature && linked.claim)
            report.linkedSignature = entriesOf(await linkedSignature.validate(linked.claim.getBytes(linked.claim)));
    }
    ingredients.push(report);
}

console.log(JSON.stringify({
    found: true,
    label: active?.label,
    title: active?.claim?.title,
    manifests: (store?.manifests ?? []).map((m) => m.label),
    isValid: result.isValid,
    entries: entriesOf(result),
    timeStamps,
    counterSignature,
    ingredients,
}));
