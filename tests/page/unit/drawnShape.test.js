const { shapeReporter } = await import('../../../page/src/drawnShape.js');

// A host whose answers the test hands out one at a time.
function slowHost() {
  const sent = [];
  const answers = [];
  const send = (args) =>
    new Promise((resolve, reject) => {
      sent.push(args);
      answers.push({ resolve, reject });
    });
  return { sent, answers, send };
}
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

test('one report at a time: what comes meanwhile is merged, the newest part winning', async () => {
  const host = slowHost();
  const reporter = shapeReporter(host.send);
  reporter.report({ pet: 'rest' });
  reporter.report({ boxes: [1] });
  reporter.report({ boxes: [2] });
  reporter.report({ pet: 'swing' });
  expect(host.sent).toEqual([{ pet: 'rest' }]);
  expect(reporter.shaped).toBe(false);
  host.answers[0].resolve(true);
  await settle();
  expect(reporter.shaped).toBe(true);
  expect(host.sent).toEqual([{ pet: 'rest' }, { boxes: [2], pet: 'swing' }]);
  // A refused report leaves the last answer standing and does not stop the next one.
  reporter.report({ boxes: [] });
  host.answers[1].reject('refused');
  await settle();
  expect(reporter.shaped).toBe(true);
  expect(host.sent.at(-1)).toEqual({ boxes: [] });
  host.answers[2].resolve(false);
  await settle();
  expect(reporter.shaped).toBe(false);
  expect(host.sent).toHaveLength(3);
});
