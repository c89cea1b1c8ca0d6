// The welcome page's scripts: the page's table fills the window's height, and the icons of
// the work flow light up under the mouse (images/<name>_on.ico).
function stretchTable(id) {
    var t = document.getElementById(id);
    if (!t) return;
    var h = window.innerHeight || document.documentElement.clientHeight || document.body.clientHeight;
    t.style.height = h + "px";
}
function swapIcon(name, on) {
    var img = document.images[name];
    if (!img) return;
    img.src = "images/" + name + (on ? "_on" : "") + ".ico";
}
window.onresize = function () { stretchTable("navtable"); };
