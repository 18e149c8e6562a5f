// The road of a remote listener, in headless Chromium against the real program:
// sign in from an address other than 127.0.0.1 with a Japanese password, press a
// preset button, see the radio tuned and the stream served, store a Japanese
// station name and one with "&", fetch and delete recorded files whose names need
// escaping or that Shift_JIS cannot carry (only those ticked, never a look-alike
// or a hidden file), and see pages of other sites, with or without a referrer,
// fail to act.
//
// Usage: node browser_road.mjs <program folder>
import { chromium } from 'playwright-core';
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, copyFileSync, readdirSync, writeFileSync, readFileSync,
         readlinkSync, existsSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import net from 'node:net';
import http from 'node:http';

const programSource = process.argv[2];
const results = { passed: 0, failed: 0 };
function check(name, ok, detail = '') {
  if (ok) { results.passed++; console.log(`PASS   ${name}`); }
  else { results.failed++; console.log(`FAIL!  ${name} ${detail}`); }
}

// A port that nothing listens on now, for a server the program opens itself. The
// road walks its own stretch of the ports below the kernel's ephemeral range, which
// nothing hands out by itself, so that a parallel test's client socket cannot take
// the port between this check and the program's bind.
const firstPort = 20000, portSpan = 12000;
let nextPort = (process.pid * 7919) % portSpan;
async function freePort() {
  for (let tries = 0; tries < portSpan; tries++) {
    const port = firstPort + nextPort;
    nextPort = (nextPort + 1) % portSpan;
    const free = await new Promise((resolve) => {
      const server = net.createServer();
      server.once('error', () => resolve(false));
      server.listen(port, '0.0.0.0', () => server.close(() => resolve(true)));
    });
    if (free) return port;
  }
  throw new Error('no free port below the ephemeral range');
}

// The port of the IPv4 socket that a process listens on, other than the ones named.
function listeningPort(pid, except = []) {
  const inodes = new Set();
  for (const fd of readdirSync(`/proc/${pid}/fd`)) {
    try {
      const m = /^socket:\[(\d+)\]$/.exec(readlinkSync(`/proc/${pid}/fd/${fd}`));
      if (m) inodes.add(m[1]);
    } catch { /* closed meanwhile */ }
  }
  for (const line of readFileSync('/proc/net/tcp', 'latin1').split('\n').slice(1)) {
    const f = line.trim().split(/\s+/);
    if (f.length < 10 || f[3] !== '0A' || !inodes.has(f[9])) continue;
    const port = parseInt(f[1].split(':')[1], 16);
    if (!except.includes(port)) return port;
  }
  return 0;
}

async function waitFor(what, test, ms = 15000) {
  const until = Date.now() + ms;
  while (Date.now() < until) {
    if (await test()) return true;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`timed out waiting for ${what}`);
}

function firstBytes(port, count) {
  return new Promise((resolve, reject) => {
    const req = http.get({ host: '127.0.0.1', port, path: '/' }, (res) => {
      let data = Buffer.alloc(0);
      res.on('data', (chunk) => {
        data = Buffer.concat([data, chunk]);
        if (data.length >= count) { req.destroy(); resolve(data.subarray(0, count)); }
      });
      res.on('end', () => resolve(data));
    });
    req.on('error', reject);
    req.setTimeout(10000, () => { req.destroy(); reject(new Error('stream timeout')); });
  });
}

const folder = mkdtempSync(join(tmpdir(), 'vantolo-road-'));
const program = join(folder, 'program');
mkdirSync(program);
for (const name of readdirSync(programSource)) {
  if (name === 'vantolo' || name === 'defaults.ini' || name.endsWith('.prx'))
    copyFileSync(join(programSource, name), join(program, name));
}
// The encoder needs a port number of its own; the web server takes any free port.
const streamPort = await freePort();
const recordings = join(folder, 'rec');
mkdirSync(recordings);
// Names that a link must escape; the page is Shift-JIS, browsers escape paths as UTF-8.
const recorded = ['a#b.wma', 'x%41.wma', 'a+b c.wma', '日本語.wma'];
recorded.forEach((name, i) => writeFileSync(join(recordings, name), `recording ${i}`));
const crlf = (lines) => Buffer.from(lines.map((l) => l + '\r\n').join(''), 'latin1');
writeFileSync(join(program, 'setting.ini'), crlf([
  '[Setup]', 'Initialize=1', '[Profiles]', 'Copy=1', 'CopyMP3=1',
  '[Device]', 'Version=2', 'Audio=Test_Tone',
  '[WebServer]', 'Port=0', '[Streaming]', `Port=${streamPort}`,
  // A Japanese password, typed into setting.ini in Shift-JIS; browsers send it as UTF-8.
  '[Auth]', 'User=radio', `Pass=${Buffer.from('83708358838f815b8368', 'hex').toString('latin1')}`,
  '[Files]', `Location=${recordings}`,
  '[Preset]', 'Initialize=1', 'AM1=594', 'FM3=76.0',
]));
// A radio SHARK 2 with 8-byte reports.
const hid = join(folder, 'hid', 'radio');
mkdirSync(hid, { recursive: true });
writeFileSync(join(hid, 'id'), '077d:627a\n');
writeFileSync(join(hid, 'report_descriptor'),
  Buffer.from('0600ff0901a101750895070901' + '9102c0', 'hex'));

const child = spawn(join(program, 'vantolo'), [], {
  env: { ...process.env, QT_QPA_PLATFORM: 'offscreen', VANTOLO_TEST_AUDIO: '1',
         VANTOLO_HID_ROOT: join(folder, 'hid'), VANTOLO_HEADLESS_MESSAGES: '1',
         XDG_CONFIG_HOME: join(folder, 'config') },
  stdio: ['ignore', 'inherit', 'inherit'],
});
let browser;
try {
  let webPort = 0;
  await waitFor('the web server', () => (webPort = listeningPort(child.pid, [streamPort])) > 0);
  browser = await chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  // The browser reaches the program through a relay whose connections come from
  // 127.0.0.2: loopback still, but not the program's own address, so it must sign in.
  const relay = net.createServer((client) => {
    const upstream = net.connect({ host: '127.0.0.1', port: webPort, localAddress: '127.0.0.2' });
    client.pipe(upstream).pipe(client);
    const end = () => { client.destroy(); upstream.destroy(); };
    client.on('error', end);
    upstream.on('error', end);
  });
  await new Promise((resolve) => relay.listen(0, '127.0.0.1', resolve));
  const base = `http://127.0.0.1:${relay.address().port}`;
  const anonymous = await browser.newContext();
  const refused = await anonymous.request.get(`${base}/default.asp`);
  check('a browser without credentials is asked to sign in',
        refused.status() === 401 && /^Basic realm=/.test(refused.headers()['www-authenticate'] || ''),
        `status ${refused.status()}`);

  const context = await browser.newContext({ httpCredentials: { username: 'radio', password: 'パスワード' } });
  const page = await context.newPage();
  const opened = await page.goto(`${base}/default.asp`);
  check('the tuning page opens with a Japanese password', opened.status() === 200,
        `status ${opened.status()}`);

  const hidOutput = () => existsSync(join(hid, 'output')) ? readFileSync(join(hid, 'output'))
                                                          : Buffer.alloc(0);
  const reportsBefore = hidOutput().length;
  await page.click("input[name='F3']");
  await page.waitForLoadState('load');
  const settings = () => readFileSync(join(program, 'setting.ini'));
  check('Station/Current is FM3', settings().includes(Buffer.from('[Station]\r\nCurrent=FM3\r\n')));
  const markerColumn = await page.evaluate(() => {
    const rows = [...document.querySelectorAll('table')[0].rows];
    return rows[3] ? [...rows[3].cells].findIndex((c) => c.textContent.includes('▲')) : -2;
  });
  check('the marker moved under FM3', markerColumn === 2, `column ${markerColumn}`);
  // radio SHARK 2 tuned to FM 76.0 MHz: one 8-byte report.
  const fm3 = hidOutput().subarray(reportsBefore);
  check('the radio got the FM3 report', fm3.equals(Buffer.from('008105ed33040028', 'hex')),
        fm3.toString('hex'));

  const header = await firstBytes(streamPort, 16);
  check('the stream starts with an ASF header',
        header.subarray(0, 8).equals(Buffer.from('3026b2758e66cf11', 'hex')), header.toString('hex'));
  const probe = execFileSync('ffprobe', ['-v', 'error', '-read_intervals', '%+2', '-show_entries',
    'stream=codec_name', '-of', 'default=nw=1', `http://127.0.0.1:${streamPort}/`],
    { timeout: 30000 }).toString();
  check('the stream decodes', probe.includes('codec_name=wmav2'), probe);

  // A Japanese station name through the preset form (the page is Shift-JIS).
  await page.goto(`${base}/preset.asp`);
  await page.fill("input[name='F3n']", '東京ＦＭ');
  await page.click("input[name='set']");
  await page.waitForLoadState('load');
  const name = Buffer.from('938c8b9e8265826c', 'hex');
  check('setting.ini holds the name in CP932',
        settings().includes(Buffer.concat([Buffer.from('Name='), name, Buffer.from('\r\n')])));
  const shown = await page.inputValue("input[name='F3n']");
  check('the page shows the name again', shown === '東京ＦＭ', shown);
  // An "&" in a name stays in it, and a name that spells another field sets nothing.
  await page.fill("input[name='F3n']", 'Tom & Jerry');
  await page.fill("input[name='F4n']", 'a&F4=99');
  await page.click("input[name='set']");
  await page.waitForLoadState('load');
  check('setting.ini holds 「Tom & Jerry」 whole',
        settings().includes(Buffer.from('[Station-11]\r\nName=Tom & Jerry\r\n')));
  check('a name spelling "&F4=99" sets no frequency', !settings().includes(Buffer.from('FM4=99')));
  const shownAgain = [await page.inputValue("input[name='F3n']"),
    await page.inputValue("input[name='F4n']")];
  check('the page shows both names again',
        JSON.stringify(shownAgain) === JSON.stringify(['Tom & Jerry', 'a&F4=99']),
        JSON.stringify(shownAgain));

  // Every file list link fetches its file, whatever its name holds.
  await page.goto(`${base}/filelist.asp`);
  const links = await page.evaluate(() => [...document.querySelectorAll("a[href^='/Files/']")]
    .map((a) => [a.textContent, a.getAttribute('href')]));
  check('the file list links every recording', links.length === recorded.length,
        JSON.stringify(links));
  const fetchInPage = (href) => page.evaluate(async (url) => {
    const r = await fetch(url);
    return [r.status, await r.text()];
  }, href);
  for (const [name, href] of links) {
    const [status, body] = await fetchInPage(href);
    const want = `recording ${recorded.indexOf(name)}`;
    check(`the link to ${name} fetches it`, status === 200 && body === want,
          `${href}: ${status} ${body}`);
  }
  // Typed into the address bar, a name goes out as UTF-8.
  const [typedStatus, typedBody] = await fetchInPage('/Files/日本語.wma');
  check('a name sent as UTF-8 is found', typedStatus === 200 && typedBody === 'recording 3',
        `${typedStatus} ${typedBody}`);

  // A page of another site cannot delete: its image request reaches the program from
  // 127.0.0.1 with a loopback Host, but names that site as its referrer.
  const deleteCaption = '%91%49%91%F0%8D%73%82%F0%8D%ED%8F%9C'; // 選択行を削除 in Shift-JIS
  const victim = 'x%41.wma';
  const deleting = `B1=${deleteCaption}&C1=${encodeURIComponent(victim)}`;
  const evil = http.createServer((req, res) => {
    res.writeHead(200, { 'Content-Type': 'text/html' });
    res.end(`<img id="i" src="http://127.0.0.1:${webPort}/filelist.asp?${deleting}">`);
  });
  await new Promise((resolve) => evil.listen(0, '127.0.0.1', resolve));
  const evilPage = await context.newPage();
  await evilPage.goto(`http://127.0.0.1:${evil.address().port}/`);
  await evilPage.waitForFunction(() => document.getElementById('i').complete);
  evil.close();
  check("another site's image request deletes nothing", existsSync(join(recordings, victim)));

  // Nor can a page of another site that sends no referrer: the browser still names
  // the request as another site's. It tries to delete, store a preset and add a
  // weekly reservation.
  const weekFile = join(program, 'reserve_week.dat');
  const weekBefore = readFileSync(weekFile);
  const addWeekly = 'B1=%92%C7%89%C1&R1=Everyweek&R2=V9&D1=ON&Hour=07&Min=00&HourE=08&MinE=00&T1=x';
  const quiet = http.createServer((req, res) => {
    res.writeHead(200, { 'Content-Type': 'text/html' });
    res.end('<meta name="referrer" content="no-referrer">'
      + [`filelist.asp?${deleting}`, 'preset.asp?A1=1611&set=x', `reserves.asp?${addWeekly}`]
        .map((target) => `<img src="http://127.0.0.1:${webPort}/${target}">`).join(''));
  });
  await new Promise((resolve) => quiet.listen(0, '127.0.0.2', resolve));
  const quietPage = await context.newPage();
  await quietPage.goto(`http://127.0.0.2:${quiet.address().port}/`);
  await quietPage.waitForFunction(() => [...document.images].every((image) => image.complete));
  quiet.close();
  check('a page without a referrer deletes nothing', existsSync(join(recordings, victim)));
  check('a page without a referrer changes no preset',
        settings().includes(Buffer.from('[Preset]\r\nInitialize=1\r\nAM1=594\r\n')));
  check('a page without a referrer adds no reservation', readFileSync(weekFile).equals(weekBefore));
  await page.goto(`${base}/filelist.asp?${deleting}`);
  check('the same request from the own page deletes the file',
        !existsSync(join(recordings, victim)));

  // Ticked names that need escaping are deleted through the form.
  await page.goto(`${base}/filelist.asp`);
  for (const name of ['a+b c.wma', '日本語.wma'])
    await page.check(`input[type=checkbox][value="${name}"]`);
  await page.click("input[name='B1']");
  await page.waitForLoadState('load');
  const left = readdirSync(recordings).sort();
  check('the ticked files are deleted', JSON.stringify(left) === JSON.stringify(['a#b.wma']),
        JSON.stringify(left));

  // A ticked name holding "," or "&" deletes that one file, and a home folder's hidden
  // files are neither listed nor deleted, also when a form names them.
  for (const name of ['monday.wma', 'tuesday.wma', 'monday.wma,tuesday.wma', 'rock',
    'rock&roll.wma', '.bashrc', '.netrc'])
    writeFileSync(join(recordings, name), name);
  await page.goto(`${base}/filelist.asp`);
  const values = await page.evaluate(() => [...document.querySelectorAll('input[type=checkbox]')]
    .map((box) => box.value));
  check('hidden files are not listed', !values.some((value) => value.startsWith('.')),
        JSON.stringify(values));
  for (const name of ['monday.wma,tuesday.wma', 'rock&roll.wma'])
    await page.check(`input[type=checkbox][value="${name}"]`);
  // The form also names the hidden files, as a hand-made request would.
  await page.evaluate(() => {
    const form = document.querySelector('form');
    ['.bashrc', '.netrc'].forEach((name, i) => {
      const box = document.createElement('input');
      Object.assign(box, { type: 'checkbox', name: `C${900 + i}`, value: name, checked: true });
      form.appendChild(box);
    });
  });
  await page.click("input[name='B1']");
  await page.waitForLoadState('load');
  const kept = readdirSync(recordings).sort();
  check('each ticked name deletes its one file', JSON.stringify(kept) === JSON.stringify(
    ['.bashrc', '.netrc', 'a#b.wma', 'monday.wma', 'rock', 'tuesday.wma']), JSON.stringify(kept));

  // Look-alike names: Shift_JIS writes 〜 (U+301C, what Linux input methods type) as
  // the bytes of ～ (U+FF5E), and 😀 as "?". Each is shown as itself, downloads
  // through its link, and a ticked one deletes only itself; the index entry of its
  // look-alike stays.
  for (const name of readdirSync(recordings)) rmSync(join(recordings, name));
  const waveDash = '朝\u301c夜.wma';
  const tilde = '朝\uff5e夜.wma';
  const emoji = 'song\u{1f600}.wma';
  const lookAlikes = [waveDash, tilde, emoji, 'song?.wma'];
  lookAlikes.forEach((name) => writeFileSync(join(recordings, name), `file ${name}`));
  // [朝～夜.wma] Title=朝の番組, in CP932
  const index = Buffer.from('5b92a9816096e92e776d615d0d0a5469746c653d92a982cc94d491670d0a', 'hex');
  writeFileSync(join(program, 'recorded.ini'), index);
  await page.goto(`${base}/filelist.asp`);
  const rows = await page.evaluate(() => [...document.querySelectorAll('input[type=checkbox]')]
    .map((box) => { const cells = box.closest('tr').cells;
      return [box.value, cells[1].textContent.trim(), cells[4].textContent.trim()]; }));
  check('each look-alike is shown as itself, with its own title', JSON.stringify(rows)
    === JSON.stringify([['song?.wma', 'song?.wma', ''], [emoji, emoji, ''],
      [waveDash, waveDash, ''], [tilde, tilde, '朝の番組']]), JSON.stringify(rows));
  const oddLinks = await page.evaluate(() => [...document.querySelectorAll("a[href^='/Files/']")]
    .map((a) => [a.textContent, a.getAttribute('href')]));
  for (const [name, href] of oddLinks) {
    const [status, body] = await fetchInPage(href);
    check(`the link to ${name} fetches it`, status === 200 && body === `file ${name}`,
          `${href}: ${status} ${body}`);
  }
  for (const [ticked, left] of [[waveDash, [emoji, 'song?.wma', tilde]],
    [emoji, ['song?.wma', tilde]]]) {
    await page.check(`input[type=checkbox][value="${ticked}"]`);
    await page.click("input[name='B1']");
    await page.waitForLoadState('load');
    const remaining = readdirSync(recordings).sort();
    check(`ticking ${ticked} deletes only it`,
          JSON.stringify(remaining) === JSON.stringify([...left].sort()), JSON.stringify(remaining));
  }
  check("the look-alike's index entry stays",
        readFileSync(join(program, 'recorded.ini')).equals(index));
} catch (error) {
  check('browser road', false, error.stack);
} finally {
  if (browser) await browser.close();
  child.kill('SIGKILL');
  rmSync(folder, { recursive: true, force: true });
}
console.log(`${results.passed} passed, ${results.failed} failed`);
process.exit(results.failed === 0 ? 0 : 1);
