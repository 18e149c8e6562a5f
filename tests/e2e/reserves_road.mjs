// A weekly reservation with a Japanese title holding "&" added and deleted again
// through the reservations page, in headless Chromium against the running program.
//
// Usage: node reserves_road.mjs <base URL> <program folder>
// Prints one line per check; the exit status is 0 when all passed.
import { chromium } from 'playwright-core';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';

const [base, program] = process.argv.slice(2);
const results = { passed: 0, failed: 0 };
function check(name, ok, detail = '') {
  if (ok) { results.passed++; console.log(`PASS   ${name}`); }
  else { results.failed++; console.log(`FAIL!  ${name} ${detail}`); }
}

const weekFile = () => new TextDecoder('shift_jis').decode(readFileSync(join(program, 'reserve_week.dat')));
const letters = ['日', '月', '火', '水', '木', '金', '土'];
const now = new Date();
// Far from now, so that the scheduler does not record it meanwhile.
const day = (now.getDay() + 3) % 7;
const hour = String((now.getHours() + 12) % 24).padStart(2, '0');
const title = '予約 & 録音 第1';
const value = `${letters[day]}|${hour}:15`;

let browser;
try {
  browser = await chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
  const page = await browser.newPage();
  const opened = await page.goto(`${base}/reserves.asp`);
  check('the reservations page opens', opened.status() === 200, `status ${opened.status()}`);
  const before = weekFile();

  await page.check("input[name='R1'][value='Everyweek']");
  await page.check(`input[name='D${day}']`);
  await page.selectOption("select[name='Hour']", hour);
  await page.selectOption("select[name='Min']", '15');
  await page.selectOption("select[name='HourE']", hour);
  await page.selectOption("select[name='MinE']", '45');
  await page.check("input[name='R2'][value='V10']");
  await page.fill("input[name='T1']", title);
  await Promise.all([page.waitForNavigation(), page.click("input[name='B1'][value='追加']")]);

  const line = `"${letters[day]}","${hour}:15","${hour}:45","FM2","${title}"\r\n`;
  check('reserve_week.dat holds the new line', weekFile() === before + line, JSON.stringify(weekFile()));
  const shown = await page.$$eval("select[name='Reserve'] option",
    (options) => options.map((o) => [o.value, o.textContent]));
  const entry = shown.find(([v]) => v === value);
  check('the answer lists it with its title', entry !== undefined && entry[1].endsWith(title),
        JSON.stringify(shown));

  await page.selectOption("select[name='Reserve']", value);
  await Promise.all([page.waitForNavigation(), page.click("input[name='B1'][value='削除']")]);
  check('the line is gone from reserve_week.dat', weekFile() === before, JSON.stringify(weekFile()));
  const left = await page.$$eval("select[name='Reserve'] option", (options) => options.map((o) => o.value));
  check('the answer no longer lists it', !left.includes(value), JSON.stringify(left));
} catch (error) {
  check('reservations road', false, error.stack);
} finally {
  if (browser) await browser.close();
}
console.log(`${results.passed} passed, ${results.failed} failed`);
process.exit(results.failed === 0 ? 0 : 1);
