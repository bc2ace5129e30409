// Shown when the program was built before the web front end: says so, and shows the back end's
// version when the shell is present.
const root = document.getElementById('root');
const box = document.createElement('div');
box.className = 'notice';
const title = document.createElement('h1');
title.textContent = 'Vorpane';
const text = document.createElement('p');
text.textContent = 'The editor front end was not built into this program. Build web/ and rebuild.';
box.append(title, text);
root.append(box);
if (window.__VORPANE__) {
  window.__VORPANE__.invoke('core_info', {}).then((info) => {
    const version = document.createElement('p');
    version.textContent = `Back end ${info.version}`;
    box.append(version);
  }, () => {});
}
